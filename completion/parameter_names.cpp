// Writes a shell completion script from its template, with @PARAMETER_NAMES@ replaced by the
// catalogue's parameter names (as touchctl get/set take them) separated by blanks. Names
// that a shell would split or expand (blanks, brackets, parentheses) are left out: they can
// still be typed, quoted.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "model/catalogue.h"

namespace {

bool ShellSafe(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
  });
}

std::string ParameterNames() {
  std::set<std::string, std::less<>> names;
  for (const touch::CatalogueEntry& entry : touch::Catalogue()) {
    for (std::string_view name : {touch::TrimmedCaption(entry), entry.userCaption}) {
      if (ShellSafe(name)) names.emplace(name);
    }
  }
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: touch_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "touch_completion: cannot read " << argv[1] << '\n';
    return 1;
  }
  std::string script = text.str();
  const std::string placeholder = "@PARAMETER_NAMES@";
  const std::string names = ParameterNames();
  for (size_t at = script.find(placeholder); at != std::string::npos;
       at = script.find(placeholder, at + names.size())) {
    script.replace(at, placeholder.size(), names);
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << script;
  out.close();
  if (!out) {
    std::cerr << "touch_completion: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
