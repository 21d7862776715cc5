// The shared art corpus (../shared/corpus, made outside this project) as the tests and the
// benchmarks read it: the pictures its MANIFEST.tsv lists, whatever their names end in.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvelan::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What TYPE shows of a file: everything before its first Ctrl+Z.
inline std::string AsTyped(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

inline bool CorpusPresent(const std::filesystem::path& corpus) {
  return std::filesystem::exists(corpus / "MANIFEST.tsv");
}

// The file names of the manifest's first column, in its order.
inline std::vector<std::string> CorpusNames(const std::filesystem::path& corpus) {
  std::vector<std::string> names;
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the column names
  while (std::getline(manifest, line)) {
    const std::string name = line.substr(0, line.find('\t'));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Every listed picture as TYPE gives it.
inline std::vector<std::string> CorpusPictures(const std::filesystem::path& corpus) {
  std::vector<std::string> pictures;
  for (const std::string& name : CorpusNames(corpus)) {
    pictures.push_back(AsTyped(ReadFile(corpus / name)));
  }
  return pictures;
}

}  // namespace korvelan::testing
