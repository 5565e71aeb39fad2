// The output of a command on its way to the streams: session workers push, the main thread takes
// it and writes it. Pushing never waits on a stream, so a slow or stuck reader cannot stall a
// session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

enum class OutputTarget { Out, Err, Log };

// What a reader that falls behind may miss: progress first, then the other lines; never a
// verdict (how a session ended, the summary, the result event).
enum class OutputPriority { Progress, Normal, Verdict };

struct OutputChunk {
    OutputTarget target = OutputTarget::Out;
    OutputPriority priority = OutputPriority::Normal;
    std::string text;
};

class OutputQueue {
  public:
    // Wakes the main thread only when it waits in WaitFor: then it takes everything at once,
    // so later pushes need not wake it again.
    void Push(OutputTarget target, OutputPriority priority, std::string text);
    // Everything pushed so far, in order.
    std::vector<OutputChunk> TakeAll();
    // Returns once something is pushed or Wake is called, or when timeout has passed.
    void WaitFor(std::chrono::milliseconds timeout);
    // Returns once Wake is called or timeout has passed; pushes meanwhile neither end the wait
    // nor cost the pushing thread a wake-up call.
    void WaitForWake(std::chrono::milliseconds timeout);
    // Lets a waiting main thread look again, e.g. when a session has ended.
    void Wake();

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<OutputChunk> m_chunks;
    bool m_woken = false;
    bool m_outputAwaited = false; // the main thread waits in WaitFor
};

// A stream whose text is pushed to the queue at each flush, for code that writes to an
// std::ostream (the progress bar, the frame trace). One thread at a time may write to it.
// linePrefix, when given, starts every line, so that the lines of several sessions can be told
// apart.
class QueuedStream final : public std::ostream {
  public:
    QueuedStream(OutputQueue& queue, OutputTarget target, OutputPriority priority,
                 std::string linePrefix = {});

  private:
    class Buffer final : public std::streambuf {
      public:
        Buffer(OutputQueue& queue, OutputTarget target, OutputPriority priority,
               std::string linePrefix)
            : m_queue(queue), m_target(target), m_priority(priority),
              m_linePrefix(std::move(linePrefix)) {}
        ~Buffer() override { sync(); }

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

      private:
        void Append(char c);

        OutputQueue& m_queue;
        const OutputTarget m_target;
        const OutputPriority m_priority;
        const std::string m_linePrefix;
        std::string m_text;
        bool m_atLineStart = true;
    };

    Buffer m_buffer;
};
