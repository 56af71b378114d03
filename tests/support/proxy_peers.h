// Test support: real proxy servers on 127.0.0.1 for one scope (tinyproxy, stunnel in front of
// it, microsocks, twistd's SOCKS4 server), each on a port of its own with a generated
// configuration, stopped by pid when the scope ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qortest {

// A password made for this run.
std::string MakeRunPassword();

class ProxyPeer {
 public:
  // tinyproxy: HTTP proxy, CONNECT included, asking for Basic alice:`password`.
  static std::unique_ptr<ProxyPeer> Tinyproxy(const std::string& password);
  // stunnel with the certificate `cert` ("good", "otherca") for 127.0.0.1, forwarding to
  // 127.0.0.1:`upstream`.
  static std::unique_ptr<ProxyPeer> Stunnel(const std::string& cert, int upstream);
  // microsocks: SOCKS5 with user bob and `password`.
  static std::unique_ptr<ProxyPeer> Microsocks(const std::string& password);
  // twistd's SOCKS4/4a server; it logs each host and user id.
  static std::unique_ptr<ProxyPeer> TwistdSocks();

  ~ProxyPeer();
  ProxyPeer(const ProxyPeer&) = delete;
  ProxyPeer& operator=(const ProxyPeer&) = delete;

  // True when it accepts connections; else Error() says why (a missing program names its
  // package).
  bool Ready() const { return pid_ > 0; }
  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  // Everything it logged so far.
  std::string Log() const;

 private:
  ProxyPeer() = default;
  // Starts `program` with the arguments `makeArgs` gives for a port (writing any configuration
  // file it needs), retrying on a new port when it exits before accepting.
  void Start(const std::string& program, const std::string& package,
             const std::function<std::vector<std::string>(int port)>& makeArgs);
  void Stop();

  std::string folder_;
  std::string logFile_;
  std::string error_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace qortest
