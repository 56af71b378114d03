// The context's decoders of a parsed link's protocol parts, proxies and site URL.
#include "context/launcher_context.h"
#include "link/link_value_decoding.h"
#include "link/platforms.h"

namespace {

// The protocol part at `index`; "" when the link has none.
CWString ProtocolPart(const LaunchUrlParams& params, size_t index) {
  return index < params.protocolParts.size() ? params.protocolParts[index] : CWString();
}

// Proxy values are decoded only when the link carries one: absent stays "".
CWString DecodeProxy(const CWString& source) {
  return source.empty() ? CWString() : ApplyProxyWords(DecodeLinkValue(source));
}

}  // namespace

CWString LauncherContext::DecodeConnectionMode(LaunchUrlParams params) const {
  return ProtocolPart(params, 0);
}

CWString LauncherContext::DecodeUserName(LaunchUrlParams params) const {
  const CWString part = ProtocolPart(params, 1);
  return IsServerVersionSupported(*this) ? DecodeLinkValue(part) : part;
}

CWString LauncherContext::DecodeTokenPart(LaunchUrlParams params) const {
  const CWString part = ProtocolPart(params, 2);
  return IsServerVersionSupported(*this) ? DecodeLinkValue(part) : part;
}

CWString LauncherContext::DecodeLoginPart(LaunchUrlParams params) const {
  return IsServerVersionSupported(*this) ? DecodeLinkValue(ProtocolPart(params, 3)) : CWString();
}

CWString LauncherContext::DecodeXSessionId(LaunchUrlParams params) const {
  return IsServerVersionSupported(*this) ? DecodeLinkValue(ProtocolPart(params, 4)) : CWString();
}

CWString LauncherContext::DecodeClientProxy(LaunchUrlParams params) const {
  return DecodeProxy(params.clientProxy);
}

CWString LauncherContext::DecodeLauncherProxy(LaunchUrlParams params) const {
  return DecodeProxy(params.launcherProxy);
}

CWString LauncherContext::DecodeSiteUrl(LaunchUrlParams params) const {
  return DecodeLinkValue(params.siteUrl);
}
