#pragma once
// Runs espeak-ng as a child process: text goes in on standard input (never through a shell or
// the argument list), WAV comes out on standard output.

#include <functional>
#include <string>

namespace devserver {

// Calls on_data with each block of WAV bytes as espeak-ng writes them; returns false with an
// error when the program cannot run or fails. on_data returning false stops it.
bool synthesize_wav(const std::string& text, const std::function<bool(const std::string&)>& on_data,
                    std::string& error);

// Sets the RIFF and data sizes of a whole WAV file held in memory.
void fix_wav_sizes(std::string& wav);

}  // namespace devserver
