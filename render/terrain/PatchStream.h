#pragma once
// The byte stream the patch tree's records move through: written into a
// growing buffer that goes to its file in one write, read from bytes that are
// already in memory (a cache read whole). Either way no record costs a
// system call.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/files/ByteFields.h"

class CPatchStream {
 public:
  // Writing: every move appends to out.
  explicit CPatchStream(std::vector<uint8_t>& out) : m_Out(&out), m_In(nullptr, 0) {}
  // Writing to a file: out holds the bytes not yet written and goes to the
  // file whenever it passes kSinkPiece, so that a record of megabytes never
  // needs a buffer of its size. Finish with Flush.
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
  // Reading from a file in pieces through room (kept by the caller between
  // reads, so that no read asks for fresh pages): a piece at a time comes
  // into room, which grows only for a record longer than a piece. expected:
  // the bytes the file holds from here on, as far as the caller knows.
  CPatchStream(std::FILE* source, std::vector<uint8_t>& room, size_t expected, size_t piece = kSourcePiece)
      : m_Room(&room), m_Source(source), m_Expected(expected), m_Piece(piece > 0 ? piece : 1), m_In(nullptr, 0) {}

  bool Writing() const { return m_Out != nullptr; }
  // Appends or takes size bytes; false when the stream's direction is not
  // writing's, or a read runs past the end (data is then left as it was).
  bool Move(void* data, size_t size, bool writing) {
    if (writing != Writing()) return false;
    if (size == 0) return true;
    if (!writing) return Ensure(size) && m_In.Bytes(data, size);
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
  // Reading: the bytes not taken yet (0 when writing); from a file, those
  // of the file not read yet as well.
  size_t Left() const { return m_Out != nullptr ? 0 : m_In.Left() + m_Expected; }
  // Reading: true when the cursor holds n bytes on from where it stands (a
  // stream from a file reads on until it does, or the file ends). Anything
  // that takes bytes from In() directly asks for them here first.
  bool Ensure(size_t n) { return m_In.Left() >= n || Refill(n); }
  // Reading from a file: the room for all that is left of it in one piece
  // (for a record whose length is not known before it is read).
  bool EnsureAll() { return Ensure(m_In.Left() + m_Expected); }
  // Reading: the bytes taken so far.
  size_t Taken() const { return m_Dropped + m_In.Position(); }
  // Reading: the cursor the records are taken from.
  bytefields::Cursor& In() { return m_In; }
  // Reading: a piece of a file.
  static constexpr size_t kSourcePiece = 256 * 1024;
  size_t Piece() const { return m_Piece; }
  // Writing: the bytes written so far.
  std::vector<uint8_t>* Out() { return m_Out; }

 private:
  static constexpr size_t kSinkPiece = 64 * 1024;
  // Keeps the bytes not taken yet, then reads on from the file until n are
  // there or the file ends; false when fewer than n are.
  bool Refill(size_t n);

  std::vector<uint8_t>* m_Out = nullptr;
  std::FILE* m_Sink = nullptr;
  PieceWriter m_PieceWriter;
  bool m_SinkFailed = false;
  // Reading from a file: the room, the file, what it still holds (as
  // expected) and the bytes taken before the room's first.
  std::vector<uint8_t>* m_Room = nullptr;
  std::FILE* m_Source = nullptr;
  size_t m_Expected = 0;
  size_t m_Piece = kSourcePiece;
  size_t m_Dropped = 0;
  bytefields::Cursor m_In;
};

inline bool CPatchStream::Refill(size_t n) {
  if (m_Source == nullptr || !m_In.Ok()) return false;
  std::vector<uint8_t>& room = *m_Room;
  const size_t kept = m_In.Left();
  // Grown only for a record longer than a piece (never cleared: the read
  // fills what is used).
  const size_t want = n > m_Piece ? n : m_Piece;
  if (room.size() < want) {
    std::vector<uint8_t> grown(want);
    if (kept != 0) std::memcpy(grown.data(), m_In.Here(), kept);
    room.swap(grown);
  } else if (kept != 0) {
    std::memmove(room.data(), m_In.Here(), kept);
  }
  m_Dropped += m_In.Position();
  size_t have = kept;
  while (have < n) {
    const size_t got = std::fread(room.data() + have, 1, room.size() - have, m_Source);
    if (got == 0) break;
    have += got;
    m_Expected = got < m_Expected ? m_Expected - got : 0;
  }
  m_In = bytefields::Cursor(room.data(), have);
  return have >= n;
}
