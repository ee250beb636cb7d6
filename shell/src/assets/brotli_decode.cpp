/*
 * Decompresses one whole brotli buffer into a vector. All input is handed to the streaming decoder
 * up front, and the decoder keeps its own output buffer, whose contents are copied out after each
 * step. The unique_ptr frees the decoder instance on every return path.
 */
#include "brotli_decode.hpp"

#include <brotli/decode.h>
#include <memory>

namespace shell::detail {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t available_in = stream.size();
  const std::uint8_t *next_in = stream.data();
  for (;;) {
    // A zero available_out with null output pointers has the decoder buffer its output internally;
    // BrotliDecoderTakeOutput then hands that output over.
    std::size_t available_out = 0;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, nullptr, nullptr);
    std::size_t size = 0;
    const std::uint8_t *chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
    out.insert(out.end(), chunk, chunk + size);
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      return std::nullopt; // an error, or the stream ends too early
  }
}

} // namespace shell::detail
