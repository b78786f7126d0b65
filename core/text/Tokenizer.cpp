/*
 * Splits a text into words and one-character separators by moving m_Position forward over it.
 * NextToken calls SkipSpaceAndComment until no comment is left, then copies one token into
 * m_Token, so the next call overwrites a token already handed out. TokenStart counts back from
 * m_Position by m_TokenLength, which is why the two change together. The free functions compare
 * strings without regard to letter case.
 */
#include "core/text/Tokenizer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

char* CopyText(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool EqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != '\0' && *b != '\0') {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
    ++a;
    ++b;
  }
  // At least one string has ended here, so they match only when both have: "Nub" against "Nubs"
  // compares NUL with 's' and fails.
  return *a == *b;
}

CTokenizer::CTokenizer(const char* text, const char* separators, const char* commentMarker,
                       uint32_t maxTokenLength)
    : m_Text(text != nullptr ? text : ""),
      m_Separators(CopyText(separators)),
      m_Position(m_Text),
      m_CommentMarker(CopyText(commentMarker)),
      // A buffer of one byte could never hold a character, and the reader
      // would stand still on every word.
      m_MaxTokenLength(maxTokenLength < 2 ? 2 : maxTokenLength) {
  // Allocated in the body because m_Token is declared before m_MaxTokenLength; an initializer
  // would read the length before it was set.
  m_Token = new char[m_MaxTokenLength];
  m_Token[0] = '\0';
}

CTokenizer::~CTokenizer() {
  delete[] m_Separators;
  delete[] m_Token;
  delete[] m_CommentMarker;
}

bool CTokenizer::IsSeparator(char c) const {
  return c != '\0' && m_Separators[0] != '\0' && std::strchr(m_Separators, c) != nullptr;
}

bool CTokenizer::SkipSpaceAndComment() {
  if (*m_Position == '\0') return false;
  while (IsTextSpace(*m_Position)) ++m_Position;
  if (*m_Position == '\0') return false;
  // An empty marker would match everywhere and never let a word through.
  size_t markerLength = std::strlen(m_CommentMarker);
  if (markerLength == 0 || std::strncmp(m_Position, m_CommentMarker, markerLength) != 0) return false;
  while (*m_Position != '\n' && *m_Position != '\0') ++m_Position;
  // The position rests on the line feed or the NUL; the next call passes the line feed as white
  // space.
  return true;
}

const char* CTokenizer::NextToken() {
  while (SkipSpaceAndComment()) {
  }
  m_LastWasSeparator = false;
  m_TokenLength = 0;
  m_Token[0] = '\0';
  if (*m_Position == '\0') return m_Token;

  if (IsSeparator(*m_Position)) {
    m_Token[0] = *m_Position;
    m_Token[1] = '\0';
    ++m_Position;
    m_TokenLength = 1;
    m_LastWasSeparator = true;
    return m_Token;
  }

  size_t markerLength = std::strlen(m_CommentMarker);
  const char* end = m_Position;
  while (*end != '\0' && !IsTextSpace(*end) && !IsSeparator(*end)) {
    // A comment marker inside a word ends the word; the next call skips the
    // rest of the line as a comment.
    if (markerLength != 0 && end != m_Position && std::strncmp(end, m_CommentMarker, markerLength) == 0)
      break;
    ++end;
  }
  size_t length = static_cast<size_t>(end - m_Position);
  // A longer word is cut and the rest stays for the next call: with a limit of 256, a word of 300
  // characters gives 255 and then 45.
  if (length > m_MaxTokenLength - 1) length = m_MaxTokenLength - 1;
  std::memcpy(m_Token, m_Position, length);
  m_Token[length] = '\0';
  m_Position += length;
  m_TokenLength = static_cast<uint32_t>(length);
  return m_Token;
}

const char* CTokenizer::TokenStart() const {
  return m_Position - m_TokenLength;
}

bool ContainsNoCase(const char* text, const char* part) {
  if (text == nullptr || part == nullptr) return false;
  const size_t n = std::strlen(part);
  for (const char* start = text;; ++start) {
    size_t k = 0;
    while (k < n && start[k] != '\0' &&
           std::tolower(static_cast<unsigned char>(start[k])) == std::tolower(static_cast<unsigned char>(part[k])))
      ++k;
    if (k == n) return true;
    // Tested after the comparison, so an empty part is found even in an empty text.
    if (*start == '\0') return false;
  }
}
