// Text that came from a file or an input, made safe to show on a terminal: the one function
// every line of the word commands and every line on standard error passes through.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` with every byte that a terminal would act on instead of showing written as \xNN
// (two upper-case hex digits): the C0 controls 0x00-0x1F, DEL 0x7F, the C1 controls
// U+0080-U+009F (each byte of their UTF-8 form), and every byte that is not part of valid UTF-8
// (a raw 0x80-0xFF, an overlong form, a surrogate, a sequence cut short). Valid UTF-8 text
// stays as it is, backslashes included, so an honest line prints byte for byte as it was.
std::string printable(std::string_view text);

}  // namespace shell
