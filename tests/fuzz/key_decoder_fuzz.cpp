// Terminal input bytes through the key decoder. Input: one byte that picks the chunk sizes,
// then the bytes as a terminal would send them.
//
// What must hold: every key is a kit code 1..255, a typed character of code page 437 or the
// code of one it lacks; one byte finishes at most one key and a pause at most one more; a pause
// while nothing is pending changes nothing, so feeding the bytes in chunks with such pauses
// between them gives the same keys as feeding them at once; after a pause nothing is pending
// and a plain letter is that letter again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/key_codes.h"
#include "console/key_decoder.h"
#include "fuzz_support.h"

namespace {

void checkCodes(const std::vector<int>& keys) {
  for (const int code : keys) {
    FUZZ_CHECK((code >= 1 && code <= 255) || console::key::isTypedCharacter(code) ||
               code == console::key::kUntypable);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  const unsigned chunking = input.byte();
  const std::string_view bytes = input.rest();

  // All at once, watching what each byte gives.
  console::KeyDecoder whole;
  std::vector<int> wholeKeys;
  for (const char c : bytes) {
    const std::size_t before = wholeKeys.size();
    whole.feed(static_cast<std::uint8_t>(c), wholeKeys);
    FUZZ_CHECK(wholeKeys.size() <= before + 1);
  }
  const std::size_t beforePause = wholeKeys.size();
  whole.pause(wholeKeys);
  FUZZ_CHECK(wholeKeys.size() <= beforePause + 1);
  FUZZ_CHECK(!whole.pending());
  checkCodes(wholeKeys);
  FUZZ_CHECK(wholeKeys == console::decodeKeys(bytes));

  // In chunks of 1 to 8 bytes, pausing between chunks wherever no sequence is unfinished.
  console::KeyDecoder chunked;
  std::vector<int> chunkedKeys;
  std::size_t at = 0;
  unsigned turn = 0;
  while (at < bytes.size()) {
    const std::size_t length = 1 + ((chunking >> (turn++ % 6)) & 7);
    for (std::size_t i = 0; i < length && at < bytes.size(); ++i, ++at) {
      chunked.feed(static_cast<std::uint8_t>(bytes[at]), chunkedKeys);
    }
    if (!chunked.pending()) {
      const std::size_t before = chunkedKeys.size();
      chunked.pause(chunkedKeys);
      FUZZ_CHECK(chunkedKeys.size() == before);
    }
  }
  chunked.pause(chunkedKeys);
  FUZZ_CHECK(chunkedKeys == wholeKeys);

  // Whatever came before, the decoder is back on plain input.
  std::vector<int> after;
  whole.feed('x', after);
  FUZZ_CHECK(!whole.pending());
  FUZZ_CHECK(after == std::vector<int>{'x'});
  return 0;
}
