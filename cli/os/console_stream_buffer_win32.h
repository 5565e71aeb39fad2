// The buffer of std::cout and std::cerr while they are a console (Windows only): what they are
// given goes out through WriteWithoutWaiting, which hands a console its text as UTF-16, so that
// the help, the port list and the tool's messages show every script as the sessions' output
// does.
#pragma once

#include "cli/os/stream_writer.h"

#include <streambuf>
#include <string>

class ConsoleStreamBuffer : public std::streambuf {
  public:
    explicit ConsoleStreamBuffer(StandardStream stream) : m_stream(stream) {}

  protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    const StandardStream m_stream;
    std::string m_pending; // given, not yet written: up to a line break or a flush
};
