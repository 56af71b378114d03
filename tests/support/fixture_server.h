// Test helper: starts tests/fixtures/http/fixture_server.py on 127.0.0.1 for one scope, loads
// its reply scripts and reads back the requests it recorded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qortest {

// One request as the fixture server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: origin form, absolute form (proxy) or host:port (CONNECT)
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, duplicates kept
  std::string body;
  std::string initiator;  // the Negotiate principal a route accepted, else ""
  bool tls = false;       // it came over HTTPS

  // Every value of the header `name` (any case), in order.
  std::vector<std::string> Header(const std::string& name) const;
};

// The certificate folder made by tests/fixtures/http/make_certs.sh in the build tree;
// "<folder>/ca.pem" is the test CA.
std::string FixtureCertDir();

// A port on 127.0.0.1 that nothing listens on (bound, read and closed again): connecting to it
// is refused.
int ClosedLoopbackPort();

// Where the server listens for HTTP and HTTPS: ports the system chooses, or 80 and 443 (which
// need the right to bind them, and nobody else on them).
enum class FixturePorts { Any, Default };

class FixtureServer {
 public:
  // Starts the server with the HTTPS certificate `cert` ("good", "wrongname", "otherca"), or
  // with no HTTPS port for an empty `cert`; Ready() tells whether it came up.
  explicit FixtureServer(const std::string& cert = "good", FixturePorts ports = FixturePorts::Any);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  bool Ready() const { return controlPort_ != 0; }
  int HttpPort() const { return httpPort_; }
  int HttpsPort() const { return httpsPort_; }
  // A port that accepts connections and never reads from them or answers.
  int SilentPort() const { return silentPort_; }
  // "http://127.0.0.1:<port><path>" and its HTTPS twin.
  std::string HttpUrl(const std::string& path) const;
  std::string HttpsUrl(const std::string& path) const;

  // Replaces the reply script (JSON, see the server's description); true when accepted.
  bool Load(const std::string& scriptJson);
  // The requests recorded since the start or the last Reset.
  std::vector<RecordedRequest> Requests();
  // The paths whose "hold" replies have sent their bytes and now hold, since the last Reset.
  std::vector<std::string> Holds();
  bool Reset();

 private:
  std::string Control(const std::string& path, const std::string* body);

  int pid_ = -1;
  int stdinFd_ = -1;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int controlPort_ = 0;
  int silentPort_ = 0;
};

}  // namespace qortest
