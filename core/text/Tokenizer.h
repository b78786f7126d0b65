#pragma once
// The one tokenizer behind every ini-style and parameter text the game reads.
// It splits a NUL-terminated text (never modified) into words and
// one-character separator tokens, skipping white space and comments.

#include <cstdint>

class CTokenizer {
 public:
  // Both the separator set and the comment marker are copied; the text must
  // outlive the tokenizer. maxTokenLength counts the terminating NUL, so 256
  // gives tokens of at most 255 characters (longer words come out in pieces).
  CTokenizer(const char* text, const char* separators, const char* commentMarker, uint32_t maxTokenLength);
  ~CTokenizer();
  CTokenizer(const CTokenizer&) = delete;
  CTokenizer& operator=(const CTokenizer&) = delete;

  // Skips white space and, when a comment starts there, the comment up to the
  // line feed. True when a comment was skipped (call again until false).
  bool SkipSpaceAndComment();

  // The next token; the empty string (never null) at the end of the text.
  const char* NextToken();

  // Where the last token began inside the text.
  const char* TokenStart() const;

  // Whether the last token from NextToken was a single separator character.
  bool LastWasSeparator() const { return m_LastWasSeparator; }

  // Current position inside the text (just behind the last token).
  const char* Position() const { return m_Position; }
  // Continues from a position inside the same text (behind text that the
  // caller has read by itself).
  void SetPosition(const char* position) {
    m_Position = position;
    m_TokenLength = 0;
  }

 private:
  bool IsSeparator(char c) const;

  const char* m_Text;
  char* m_Separators;
  const char* m_Position;
  char* m_Token;
  char* m_CommentMarker;
  uint32_t m_MaxTokenLength;
  bool m_LastWasSeparator = false;
  uint32_t m_TokenLength = 0;
};

// White space as the C locale has it: space, tab, line feed, vertical tab,
// form feed and carriage return.
inline bool IsTextSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII comparison of whole strings without regard to letter case.
bool EqualNoCase(const char* a, const char* b);
// True when `part` occurs in `text`, without regard to letter case.
bool ContainsNoCase(const char* text, const char* part);
