#pragma once
// The byte stream the patch tree's records move through: written into a
// growing buffer that goes to its file in one write, read from bytes that are
// already in memory (a cache read whole). Either way no record costs a
// system call.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "core/files/ByteFields.h"

class CPatchStream {
 public:
  // Writing: every move appends to out.
  explicit CPatchStream(std::vector<uint8_t>& out) : m_Out(&out), m_In(nullptr, 0) {}
  // Writing to a file: out holds the bytes not yet written and goes to the
  // file whenever it passes kSinkPiece. Finish with Flush.
  CPatchStream(std::vector<uint8_t>& out, std::FILE* sink) : m_Out(&out), m_Sink(sink), m_In(nullptr, 0) {
    out.reserve(kSinkPiece + kSinkPiece / 4);
  }
  // The same with pieces handed to a writer of the caller's (which answers
  // false when it could not take one).
  using PieceWriter = std::function<bool(const uint8_t* data, size_t size)>;
  CPatchStream(std::vector<uint8_t>& out, PieceWriter writer)
      : m_Out(&out), m_PieceWriter(std::move(writer)), m_In(nullptr, 0) {
    out.reserve(kSinkPiece + kSinkPiece / 4);
  }
  // Reading: moves take the bytes in turn; the bytes must outlive the stream.
  CPatchStream(const uint8_t* data, size_t size) : m_In(data, size) {}

  // How much a file write takes at once. Large, because the system keeps a
  // file's cached pages in runs as large as the writes that made them, and
  // reading a file back from runs of megabytes costs a fifth less than from
  // the runs a 64 KB write leaves; yet bounded, so that a record of tens of
  // megabytes never needs a buffer of its size.
  static constexpr size_t kSinkPiece = 2 * 1024 * 1024;

  bool Writing() const { return m_Out != nullptr; }
  // Appends or takes size bytes; false when the stream's direction is not
  // writing's, or a read runs past the end (data is then left as it was).
  bool Move(void* data, size_t size, bool writing) {
    if (writing != Writing()) return false;
    if (size == 0) return true;
    if (!writing) return m_In.Bytes(data, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_Out->insert(m_Out->end(), bytes, bytes + size);
    return (m_Sink == nullptr && !m_PieceWriter) || m_Out->size() < kSinkPiece || Flush();
  }
  // Writing to a file: writes out what is held; false when the file refused
  // it (then, and after any earlier refusal, nothing more is written).
  bool Flush() {
    if (m_Sink == nullptr && !m_PieceWriter) return true;
    if (!m_Out->empty() &&
        (m_SinkFailed || (m_Sink != nullptr ? std::fwrite(m_Out->data(), m_Out->size(), 1, m_Sink) != 1
                                            : !m_PieceWriter(m_Out->data(), m_Out->size()))))
      m_SinkFailed = true;
    m_Out->clear();
    return !m_SinkFailed;
  }
  // Reading: the bytes not taken yet (0 when writing).
  size_t Left() const { return m_Out != nullptr ? 0 : m_In.Left(); }
  // Reading: the cursor the records are taken from.
  bytefields::Cursor& In() { return m_In; }
  // Writing: the bytes written so far.
  std::vector<uint8_t>* Out() { return m_Out; }

 private:
  std::vector<uint8_t>* m_Out = nullptr;
  std::FILE* m_Sink = nullptr;
  PieceWriter m_PieceWriter;
  bool m_SinkFailed = false;
  bytefields::Cursor m_In;
};
