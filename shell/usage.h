// The --help and --version texts.
#pragma once

#include <string>

namespace shell {

std::string usageText();
std::string versionText();

}  // namespace shell
