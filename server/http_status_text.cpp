// The table of HTTP status explanations, kept word for word as users have always seen them.
#include "server/http_status_text.h"

namespace {

// One row of the table: a status code and its fixed explanation, the status line first and the
// detail after a newline.
struct StatusText {
  int code;
  // Points at a string literal that lives for the whole run; HttpStatusText builds a new CWString
  // from it for each caller.
  const wchar_t* text;
};

// Searched in order by exact code, one row per code, so the first match is the only one. The rows
// cover 400 to 417 except 409, and 500 to 505; any other code has no row. A new code needs only a
// new row here. Editing any text changes the failure message users read, including its status
// line.
constexpr StatusText kStatusTexts[] = {
    {400,
     L"400 Bad Request.\nThe request had bad syntax or was inherently impossible to be "
     L"satisfied."},
    {401,
     L"401 Unauthorized.\nThe client should retry the request with a suitable Authorization "
     L"header.\nTry providing different username and password; or if API key was used\nit "
     L"has either expired or has no more uses and is not useable for QOR Launcher."},
    {402,
     L"402 PaymentRequired.\nThe parameter to this message gives a specification of charging "
     L"schemes acceptable.\nThe client may retry the request with a suitable ChargeTo "
     L"header."},
    {403, L"403 Forbidden.\nThe request is for something forbidden. Authorization will not help."},
    {404, L"404 Not found.\nThe server has not found anything matching the URI given."},
    {405,
     L"405 Method Not Allowed.\nThe method specified in the Request - Line is not allowed for "
     L"the resource\nidentified by the Request - URI. The response MUST include an\nAllow "
     L"header containing a list of valid methods for the requested resource."},
    {406,
     L"406 Not Acceptable.\nThe resource identified by the request is only capable of "
     L"generating response\nentities which have content characteristics not "
     L"acceptable\naccording to the accept headers sent in the request."},
    {407,
     L"407 Proxy Authentication Required.\nThis code is similar to 401 (Unauthorized), but "
     L"indicates that\nthe client must first authenticate itself with the proxy."},
    {408,
     L"408 Request Timeout.\nThe client did not produce a request within the time that the "
     L"server was prepared to wait.\nThe client MAY repeat the request without "
     L"modifications at any later time."},
    {410,
     L"410 Gone.\nThe requested resource is no longer available at the server and no "
     L"forwarding address is known."},
    {411,
     L"411 Length Required.\nThe server refuses to accept the request without a defined "
     L"Content - Length."},
    {412,
     L"412 Precondition Failed.\nThe precondition given in one or more of the request - "
     L"header fields\nevaluated to false when it was tested on the server"},
    {413,
     L"413 Request Entity Too Large.\nThe server is refusing to process a request because "
     L"the request\nentity is larger than the server is willing or able to process."},
    {414,
     L"414 Request - URI Too Long.\nThe server is refusing to service the request because "
     L"the\nRequest - URI is longer than the server is willing to interpret."},
    {415,
     L"415 Unsupported Media Type.\nThe server is refusing to service the request because "
     L"the\nentity of the request is in a format not supported by the requested\nresource "
     L"for the requested method."},
    {416,
     L"416 Requested Range Not Satisfiable.\nA server SHOULD return a response with this "
     L"status code\nif a request included a Range request - header field(section "
     L"14.35),\nand none of the range - specifier values in this field overlap\nthe current "
     L"extent of the selected resource, and the request\ndid not include an If - Range "
     L"request - header field."},
    {417,
     L"417 Expectation Failed.\nThe expectation given in an Expect request - header "
     L"field(see section 14.20)\ncould not be met by this server, or, if the server is a "
     L"proxy,\nthe server has unambiguous evidence that the request could not be met\nby "
     L"the next - hop server."},
    {500,
     L"500 Internal Error.\nThe server encountered an unexpected condition which prevented "
     L"it\nfrom fulfilling the request."},
    {501, L"501 Not implemented.\nThe server does not support the facility required."},
    {502,
     L"502 Bad Gateway.\nThe server, while acting as a gateway or proxy, received an "
     L"invalid response\nfrom the upstream server it accessed in attempting to fulfill the "
     L"request."},
    {503,
     L"503 Service Unavailable.\nThe server is currently unable to handle the request due "
     L"to a temporary\noverloading or maintenance of the server"},
    {504,
     L"504 504 Gateway Timeout.\nThe server, while acting as a gateway or proxy, did not "
     L"receive a\ntimely response from the upstream server specified by the URI(e.g.HTTP, "
     L"FTP, LDAP)\nor some other auxiliary server(e.g.DNS) it needed to access "
     L"in\nattempting to complete the request."},
    {505,
     L"505  HTTP Version Not Supported.\nThe server does not support, or refuses to "
     L"support,\nthe HTTP protocol version that was used in the request message."},
};

}  // namespace

// Example: 404 passes the rows for 400 to 403 and matches the fifth row. 409 passes all 23 rows
// and falls through to the empty result.
CWString HttpStatusText(int code) {
  for (const StatusText& entry : kStatusTexts) {
    // Returns at the first match with its own copy of the row's text, so callers may change the
    // result freely.
    if (entry.code == code) return CWString(entry.text);
  }
  // Reached for every code without a row, including 0, negative codes and any 1xx, 2xx or 3xx
  // code. The result is an empty text, not an error.
  return CWString();
}
