// Starts tests/support/http_test_server.py on loopback for one test and stops it again; with TLS
// it first makes a self-signed certificate for 127.0.0.1 with `openssl req -x509` and names it
// in KTW_HTTP_CA_FILE, the HTTP stand-in's certificate store. In the Windows build the server is
// started on the Linux host through the host shell (tests/support/windows/host_posix.h), in the
// background, and its process id read back to end it.
#pragma once

#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The server's process: its standard output goes to the file ready names; -1 when it could not
// be started.
#ifdef _WIN32
// On the Linux host, in the background of one host shell command that writes its id to pidFile.
inline long LaunchHttpServer(const std::vector<std::string>& argv, const std::filesystem::path& ready,
                             const std::filesystem::path& pidFile) {
  auto quoted = [](const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  };
  std::string command;
  for (const std::string& arg : argv) command += quoted(arg) + " ";
  command += "> " + quoted(ready.string()) + " 2>/dev/null & echo $! > " + quoted(pidFile.string());
  long pid = -1;
  if (std::system(command.c_str()) == 0) std::ifstream(pidFile) >> pid;
  return pid;
}
inline void EndHttpServer(long pid) {
  std::system(("kill -9 " + std::to_string(pid)).c_str());
}
#else
inline long LaunchHttpServer(std::vector<std::string> argv, const std::filesystem::path& ready,
                             const std::filesystem::path&) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(ready.c_str(), "w", stdout);
    (void)out;
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}
inline void EndHttpServer(long pid) {
  kill(static_cast<pid_t>(pid), SIGKILL);
  waitpid(static_cast<pid_t>(pid), nullptr, 0);
}
#endif

class CLocalHttpServer {
 public:
  enum Mode { kPlain, kTls, kHang };

  // root: the folder served; work: a scratch folder of the test (the log and certificate go there).
  CLocalHttpServer(Mode mode, const std::filesystem::path& root, const std::filesystem::path& work)
      : m_log(work / "requests.jsonl") {
    std::filesystem::create_directories(work);
    std::filesystem::remove(m_log);
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(KTW_SOURCE_DIR) + "/tests/support/http_test_server.py",
                                     "--root",
                                     root.string(),
                                     "--log",
                                     m_log.string()};
    if (mode == kHang) argv.push_back("--hang");
    if (mode == kTls) {
      std::filesystem::path cert = work / "cert.pem", key = work / "key.pem";
      std::string command =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
          "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
          key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
      m_ok = std::system(command.c_str()) == 0;
      if (!m_ok) {
        m_error = "openssl is needed to make the test certificate";
        return;
      }
      argv.insert(argv.end(), {"--cert", cert.string(), "--key", key.string()});
      setenv("KTW_HTTP_CA_FILE", cert.string().c_str(), 1);
      m_cert = cert;
    }
    std::filesystem::path ready = work / "port.txt";
    std::filesystem::remove(ready);
    m_pid = LaunchHttpServer(argv, ready, work / "pid.txt");
    for (int i = 0; i < 500 && m_port == 0; ++i) {
      std::ifstream in(ready);
      std::string word;
      int port = 0;
      if (in >> word >> port && word == "PORT")
        m_port = port;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_ok = m_port != 0;
    if (!m_ok) m_error = "the test server did not start (python3 at /usr/bin/python3 is needed)";
  }
  ~CLocalHttpServer() {
    if (m_pid > 0) EndHttpServer(m_pid);
    if (!m_cert.empty()) unsetenv("KTW_HTTP_CA_FILE");
  }

  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }
  int port() const { return m_port; }
  std::string Base(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
  }

  // The requests recorded so far, each {method, path, version, headers, body (decoded)}.
  std::vector<Json::Value> Requests() const {
    std::vector<Json::Value> result;
    std::ifstream in(m_log);
    std::string line;
    while (std::getline(in, line)) {
      Json::Value value;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) continue;
      value["body"] = Decode64(value["body"].asString());
      result.push_back(value);
    }
    return result;
  }

 private:
  static std::string Decode64(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0, bits = -8;
    for (char c : text) {
      size_t d = digits.find(c);
      if (d == std::string::npos) break;
      value = (value << 6) + static_cast<int>(d);
      bits += 6;
      if (bits >= 0) {
        out.push_back(static_cast<char>((value >> bits) & 0xFF));
        bits -= 8;
      }
    }
    return out;
  }

  std::filesystem::path m_log;
  std::filesystem::path m_cert;
  long m_pid = -1;
  int m_port = 0;
  bool m_ok = false;
  std::string m_error;
};
