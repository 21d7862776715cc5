#include "platform/dos_path.h"

#include <string>
#include <vector>

namespace korvelan {

DrivePart SplitDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char d = AsciiUpper(path[0]);
    if (d >= 'A' && d <= 'Z') return {d, path.substr(2)};
  }
  return {'\0', path};
}

std::string ExpandDosPath(std::string_view path, std::string_view current) {
  const DrivePart part = SplitDrive(path);
  const DrivePart cur = SplitDrive(current);
  const char drive = part.drive ? part.drive : (cur.drive ? cur.drive : kDrive);

  std::string joined;
  if (!part.rest.empty() && IsSeparator(part.rest.front())) {
    joined = std::string(part.rest);
  } else {
    // Relative: to the current directory of that drive (the root for any other drive).
    joined = (drive == (cur.drive ? cur.drive : kDrive)) ? std::string(cur.rest) : "\\";
    joined += '\\';
    joined += part.rest;
  }

  std::vector<std::string> stack;
  std::string component;
  auto flush = [&] {
    if (component == "..") {
      if (!stack.empty()) stack.pop_back();
    } else if (!component.empty() && component != ".") {
      stack.push_back(component);
    }
    component.clear();
  };
  for (const char c : joined) {
    if (IsSeparator(c)) {
      flush();
    } else {
      component += AsciiUpper(c);
    }
  }
  flush();

  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i) out += '\\';
    out += stack[i];
  }
  if (!stack.empty() && !part.rest.empty() && IsSeparator(part.rest.back())) out += '\\';
  return out;
}

std::string HostToDos(std::string_view host_path, bool upper_case) {
  std::string out{kDrive, ':'};
  for (const char c : host_path) out += c == '/' ? '\\' : (upper_case ? AsciiUpper(c) : c);
  if (out.size() == 2) out += '\\';
  return out;
}

std::string ArgumentToDos(std::string_view arg) {
  std::string out(arg);
  if (out.find('/', 1) == std::string::npos) return out;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  // An absolute host path names drive C: so that it stays absolute after the change of
  // directory.
  if (!out.empty() && out.front() == '\\') out.insert(0, "C:");
  return out;
}

std::string HostPathListToDos(std::string_view host_list) {
  std::string out;
  std::size_t start = 0;
  while (start <= host_list.size()) {
    std::size_t colon = host_list.find(':', start);
    if (colon == std::string_view::npos) colon = host_list.size();
    const std::string_view dir = host_list.substr(start, colon - start);
    if (!dir.empty()) {
      if (!out.empty()) out += ';';
      out += dir.front() == '/' ? HostToDos(dir, false) : std::string(dir);
    }
    start = colon + 1;
  }
  return out;
}

namespace {
bool GlobMatch(std::string_view s, std::string_view p) {
  std::size_t si = 0, pi = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || AsciiUpper(p[pi]) == AsciiUpper(s[si]))) {
      ++si;
      ++pi;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}
}  // namespace

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '.' && pattern != "." && pattern != "..") {
    if (name != "." && name != ".." && name.find('.') != std::string_view::npos) return false;
    pattern.remove_suffix(1);
    if (name == "." || name == "..") return GlobMatch(name, pattern) || pattern == "*";
  }
  // An extension of "*" also matches no extension at all: "*.*" matches every name.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobMatch(name, pattern.substr(0, pattern.size() - 2));
  }
  return GlobMatch(name, pattern);
}

}  // namespace korvelan
