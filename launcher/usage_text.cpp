// The usage text and its version line.
#include "launcher/usage_text.h"

#include <string_view>

#include "foundation/wide_string.h"
#include "link/install_settings.h"
#include "platform/build_info.h"
#include "platform/console.h"

namespace {

// Everything after the first line, which names the edition.
constexpr const char kUsageRest[] =
    "\n"
    "-version              :: Display installed launcher version.\n"
    "\n"
    "-action <COMMAND>     :: Perform task based on <COMMAND> provided.\n"
    "   <COMMAND> =>  launch | resume | join | cachedversion | createshortcut\n"
    "\t\t    -action launch  <AUTH> <URL> <PROFILEID> [<COMMANDMACRO>] [<LID>]\n"
    "                      : Launch a profile on specific server.\n"
    "                      : Display a list of nodes or sessions if no <LID> is provided.\n"
    "\t\t    -action resume  <AUTH> <URL> <SESSIONID>\n"
    "                      : Resume a session on specific server.\n"
    "                      : Display a list of suspended sessions if no <SESSIONID>\n"
    "                        is provided.\n"
    "\t\t    -action join  <AUTH> <URL> [<SESSIONID>]\n"
    "                      : Join a session on specific server.\n"
    "                      : Display a list of shared sessions if no <SESSIONID> is\n"
    "                        provided.\n"
    "\t\t    -action cachedversion  [<URL>]\n"
    "                      : Display local cached launcher version.\n"
    "                      : Optionally connect to an QOR Server and determine the\n"
    "                        available version of launcher on it.\n"
    "\t\t    -action createshortcut [<AUTH>] [<URL>] [<PROFILEID>] [<DEST>] [<SARGS>]\n"
    "                      : Create Client Launcher shortcut to launch a profile\n"
    "                        without Dashboard access.\n"
    "                      : Only available on Windows or Linux platforms.\n"
    "\n"
    "   <AUTH> => {keyauth} | {basicauth} | {kerberos}\n"
    "                      : Provide authentication option for the QOR Server.\n"
    "                      : Display authentication prompt if no <AUTH> is provided.\n"
    "            {keyauth} : -keyauth {API Key}\n"
    "                      : Use API Key for authentication.\n"
    "          {basicauth} : -username {name} -password {xxx}\n"
    "                      : Use username and password for authentication.\n"
    "            [-autoregister [-fullname name -email email]] \n"
    "                      : Create an QOR user account if it does not exist.\n"
    "                      : This parameter registers the user during session launch.\n"
    "                      : The fullname and email parameters must be\n"
    "                        included if the QOR Server is not configured to fetch\n"
    "                        this information from other sources.\n"
    "           {kerberos} : -k\n"
    "                      : Use Kerberos for authentication.\n"
    "                      : [-na]\n"
    "                      : The initial connection to server will use no\n"
    "                        authentication. This prevents QOR Launcher from using\n"
    "                        token created for url address itself.\n"
    "\n"
    "   <URL>  => -url {serverurl} [<PROXYURLS>]\n"
    "                      : Specify the QOR Server to use for the connection.\n"
    "          {serverurl} : The QOR Server URL e.g. http://host:port\n"
    "\n"
    "   <PROXYURLS> => [-launcherproxyurl {proxysvrurl}] [-proxyurl {proxysvrurl}]\n"
    "                      : Optionally provide Proxy Server details.\n"
    "                      : Use a Proxy Server for either the Launcher to use to\n"
    "                        to reach the QOR Server (-launcherproxyurl) and/or for\n"
    "                        the Client to use to reach the Connection Node\n"
    "                        (-proxyurl).\n"
    "        {proxysvrurl} : The Proxy Server e.g. schema://{auth}@proxyhost:port\n"
    "               {auth} : proxy_username:proxy_password\n"
    "                      : The username and password for the Proxy Server.\n"
    "\n"
    "   <PROFILEID> => -profileid {QORid}\n"
    "                      : The id of the profile to launch.\n"
    "\n"
    "   <COMMANDMACRO> => -commandmacro {key=val}[,{key2=val2}]\n"
    "                      : Provide one or more macros for Tovrun launch.\n"
    "                {key} : The macro for Tovrun launch.\n"
    "              {value} : The value macro will use in Tovrun launch.\n"
    "                      : Note that spaces must be quoted.\n"
    "                      : Some characters are invalid for key or values:  & and ,\n"
    "\n"
    "   <LID> => {one of <NODEID>, <NODEGROUPID>, <REUSEID>}\n"
    "                      : Use <NODEID> for selecting node to run on.\n"
    "                      : Use <NODEGROUPID> for selecting node group to run on.\n"
    "                      : Use <REUSEID> for selecting existing session to use.\n"
    "\n"
    "   <NODEID> => -selectednodeid {QORid}\n"
    "                      : The id of the node to launch a new session.\n"
    "\n"
    "   <NODEGROUPID> => -selectednodegroupid {QORid}\n"
    "                      : The id of the node group to launch a new session.\n"
    "\n"
    "   <REUSEID> => -reuseid {QORid}\n"
    "                      : The id of the session to reuse. For forcing new\n"
    "                        session you can use 'new' as {QORid}.\n"
    "\n"
    "   <SESSIONID> => -sessionid {QORid}\n"
    "                      : The id of the session to resume or join.\n"
    "\n"
    "   <DEST>  => -destination {file_path}\n"
    "                      : Specify the file path to the new Windows Shortcut,\n"
    "                        Linux Desktop or script file.\n"
    "\n"
    "   <SARGS>  => [-script] [additional arguments]\n"
    "                      : Specify any valid Launch action arguments\n"
    "                        to be used when creating shortcut.\n"
    "                      : For instance -web or a valid <LID> option.\n"
    "                      : Use -script on Linux to generate .sh file.\n"
    "\n"
    "      [-web]          : Prefer to launch Web Client session in browser.\n"
    "\n"
    "      [-v]            : Enable verbose logging for action.\n"
    "\n";

// This line is picked for every edition except Compat32. Each usage line ends in "\n", so
// kUsageRest, which starts with its own "\n", follows it directly and leaves a blank line under
// it.
constexpr const char kUsageLine64[] = "Usage:  qorlauncher  -version | -action <COMMAND> [-v]\n";
// This is the same text as the 64-bit line but with the 32-bit program name. BuildUsageText is the
// only place that chooses between the two lines.
constexpr const char kUsageLine32[] = "Usage:  qorlauncherl  -version | -action <COMMAND> [-v]\n";

}  // namespace

// The version line is always produced, and the usage part is appended only when showUsage is true.
// For example, showUsage true with Compat32 gives the version line, kUsageLine32, a blank line,
// then the option list. With showUsage false, the result is the version line alone. The text is
// built in a CAString and returned as std::string.
std::string BuildUsageText(bool showUsage, platform::Edition edition) {
  CAString text;
  // BuiltInVersion fills this first line. Its "\n" makes the usage line start on a line of its
  // own.
  text.Format("Velantis Client Launcher Version %s\n", platform::BuiltInVersion());
  // Order matters: the edition's usage line must come first, because kUsageRest holds only what
  // follows that line.
  if (showUsage) {
    // Any edition value other than Compat32 takes the 64-bit line.
    text.append(edition == platform::Edition::Compat32 ? kUsageLine32 : kUsageLine64);
    text.append(kUsageRest);
  }
  return text;
}

// ReadLauncherDword gets 1 as its fallback, so the usage is shown when the QORLauncherShowUsage
// setting is absent or holds any non-zero value, and is hidden only when it holds 0. The setting
// is read again on each call, so nothing here keeps an earlier value, and a changed setting
// applies to the next call.
std::string GetUsageText() {
  return BuildUsageText(ReadLauncherDword("QORLauncherShowUsage", 1) != 0, platform::GetEdition());
}

// This returns 1 whatever the write does, so a caller can hand the result on as the exit status.
// The version line is printed even when the setting hides the usage part.
int PrintUsage() {
  platform::WriteStdout(GetUsageText());
  return 1;
}

// Only these three spellings count, compared exactly and case-sensitively. "-H", "-Help", "--h"
// and "-help=x" are not recognized, while both "-help" and "--help" are.
bool AsksForUsage(const wchar_t* argument) {
  // Null is rejected before the string_view is built, since a view made from a null pointer is
  // undefined. A missing argument, such as argv[argc], therefore gives false.
  if (argument == nullptr) return false;
  const std::wstring_view text(argument);
  return text == L"-help" || text == L"--help" || text == L"-h";
}
