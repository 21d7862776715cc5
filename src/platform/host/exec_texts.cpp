#include "platform/host/exec_texts.h"

namespace korvelan {

ExecTexts CutExecTexts(HostPaths& paths, std::string_view program, std::string_view parameters) {
  ExecTexts used;
  used.program = program.size() > ExecTexts::kMaxProgramPath && paths.NamesFile(program)
                     ? std::string(program)
                     : std::string(program.substr(0, ExecTexts::kMaxProgramPath));
  used.parameters = std::string(parameters);
  constexpr std::size_t kMax = ExecTexts::kMaxParameters;
  if (parameters.size() <= kMax) return used;
  // The cut falls inside this word: a name of a real file keeps the whole text.
  std::size_t start = parameters.rfind(' ', kMax - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = parameters.find(' ', kMax);
  if (end == std::string_view::npos) end = parameters.size();
  if (start < kMax && paths.NamesFile(parameters.substr(start, end - start))) return used;
  used.parameters.resize(kMax);
  return used;
}

std::string SpellingHintEntry(HostPaths& paths, std::string_view parameters) {
  while (!parameters.empty() && parameters.back() == ' ') parameters.remove_suffix(1);
  const std::size_t blank = parameters.find_last_of(' ');
  const std::string_view word =
      blank == std::string_view::npos ? parameters : parameters.substr(blank + 1);
  const std::size_t sep = word.find_last_of("\\/:");
  const std::string_view name = sep == std::string_view::npos ? word : word.substr(sep + 1);
  if (name.empty() || name == "." || name == "..") return {};
  std::string host;
  bool exists = false;
  if (paths.Resolve(word, host, exists) != DosError::kNone || !exists) return {};
  const std::string_view host_name = std::string_view(host).substr(host.find_last_of('/') + 1);
  if (host_name == name || host_name == LowerName(name) ||
      UpperName(host_name) != UpperName(name)) {
    return {};
  }
  return std::string(HostPaths::kSpellingVariable) + "=" + host;
}

}  // namespace korvelan
