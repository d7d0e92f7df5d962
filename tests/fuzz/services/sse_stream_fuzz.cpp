// The stream reader: arbitrary bytes cut into arbitrary chunks, every line interpreted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/services/answer_format.h"
#include "deepen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk length, so cuts land everywhere, mid-UTF-8 included.
    const size_t step = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    corvale::SseLineSplitter splitter(256);
    std::string text;
    const auto on_line = [&](std::string_view line) {
        const corvale::StreamEvent event = corvale::parse_stream_line(line);
        if (event.kind == corvale::StreamEvent::Kind::Delta)
            text += event.text;
        return event.kind != corvale::StreamEvent::Kind::Done;
    };
    for (size_t at = 0; at < bytes.size(); at += step) {
        if (!splitter.feed(bytes.substr(at, step), on_line))
            break;
    }
    if (!splitter.overflow())
        corvale::parse_stream_line(splitter.remainder());
    // The same event nested to a hostile depth must be skipped, not crash the reader.
    if (bytes.find_first_of("[") != std::string_view::npos)
        corvale::parse_stream_line("data: " + corvale::fuzz::deepen(bytes));
    // The fast path for plain pieces must read exactly what the general JSON reading reads.
    std::string_view payload = bytes;
    while (!payload.empty() && (payload.front() == ' ' || payload.front() == '\t' ||
                                payload.front() == '\f' || payload.front() == '\v'))
        payload.remove_prefix(1);
    while (!payload.empty() && (payload.back() == ' ' || payload.back() == '\t' ||
                                payload.back() == '\f' || payload.back() == '\v'))
        payload.remove_suffix(1);
    if (!payload.empty() && payload.find('\n') == std::string_view::npos &&
        payload.find('\r') == std::string_view::npos) {
        const std::string line = "data: " + std::string(payload);
        const corvale::StreamEvent fast = corvale::parse_stream_line(line);
        const corvale::StreamEvent general = corvale::detail::parse_stream_payload(payload);
        if (fast.kind != general.kind || fast.text != general.text)
            std::abort();
    }
    return 0;
}
