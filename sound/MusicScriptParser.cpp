/*
 * Turns a music script's text into variables and routines in one forward pass over its words.
 * ParseMusicScript reads the top-level words and hands each word inside a routine to ParseStep,
 * which takes that step's operands from the same Reader. Names are checked against what has been
 * read so far, so a variable must be declared above the first set that uses it. The first error
 * ends the parse through Fail; the output then still holds the variables and routines completed
 * before it.
 */
#include "sound/MusicScriptParser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/text/Tokenizer.h"

namespace {

constexpr uint32_t kMaxToken = 256;
// Levels and values are hundredths of a decibel, or plain numbers of the
// script; a fade longer than an hour is a typing error.
constexpr float kMaxFadeSeconds = 3600.0f;

// Remembers where the last word started, so that an error can name its line. A quote is expected
// to come back as a word of its own; the play step and the name checks compare against it.
class Reader {
 public:
  explicit Reader(const char* text) : m_Text(text), m_Tokens(text, "\"", "//", kMaxToken) {}

  // The next word, "" at the end; the place of the word is remembered.
  std::string Next() {
    // Repeated until nothing is left to skip, since blanks and comments may follow each other.
    while (m_Tokens.SkipSpaceAndComment()) {
    }
    std::string token = m_Tokens.NextToken();
    m_Start = m_Tokens.TokenStart();
    return token;
  }
  // The next word without taking it.
  std::string Peek() {
    // The position is put back afterwards, but m_Start stays at the peeked word, so Line() then
    // refers to that one.
    const char* at = m_Tokens.Position();
    std::string token = Next();
    m_Tokens.SetPosition(at);
    return token;
  }
  // A quoted name on one line, after its opening quote was read.
  bool Quoted(std::string* out) {
    // Scans the raw text instead of taking tokens, so a name may hold spaces or "//". An unclosed
    // quote fails and leaves the position alone.
    const char* at = m_Tokens.Position();
    const char* end = at;
    while (*end != '\0' && *end != '"' && *end != '\n') ++end;
    if (*end != '"') return false;
    out->assign(at, end);
    m_Tokens.SetPosition(end + 1);
    return !out->empty();
  }
  // Counts the newlines before the last word: two of them give 1 + 2 = 3, the third line.
  int Line() const {
    int line = 1;
    for (const char* p = m_Text; p < m_Start && *p != '\0'; ++p) line += *p == '\n' ? 1 : 0;
    return line;
  }

 private:
  const char* m_Text;
  CTokenizer m_Tokens;
  const char* m_Start = nullptr;
};

// The whole token must be a number: "12x" leaves end at the x and fails. strtol reports overflow
// through errno, which it does not clear on success, hence the reset. Where long has 64 bits,
// 3000000000 sets no errno and is caught by the range check.
bool ToInt(const std::string& token, int32_t* out) {
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(token.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  *out = int32_t(value);
  return true;
}

bool ToSeconds(const std::string& token, float* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(token.c_str(), &end);
  // Written as a negated range so that "nan", which strtod accepts, fails too: each comparison
  // with it is false.
  if (*end != '\0' || !(value >= 0.0 && value <= kMaxFadeSeconds)) return false;
  *out = float(value);
  return true;
}

bool HasVariable(const MusicScriptData& script, const std::string& name) {
  for (const auto& [declared, value] : script.variables)
    if (declared == name) return true;
  return false;
}

bool HasRoutine(const MusicScriptData& script, const std::string& name) {
  for (const MusicScriptRoutine& routine : script.routines)
    if (routine.name == name) return true;
  return false;
}

bool Fail(std::string* error, const Reader& reader, const std::string& what) {
  if (error != nullptr) *error = "line " + std::to_string(reader.Line()) + ": " + what;
  return false;
}

// Reads a step whose first word was already taken. Optional words are peeked first, so a word that
// belongs to the next step stays for the routine's loop. Their order is fixed: after "intensity 0"
// a "loop" is left over and fails as an unknown step.
bool ParseStep(Reader& reader, const std::string& word, MusicScriptData& script, MusicScriptStep* step,
               std::string* error) {
  if (word == "play") {
    step->kind = MusicScriptStep::Play;
    if (reader.Next() != "\"" || !reader.Quoted(&step->name))
      return Fail(error, reader, "play needs a file name in quotes");
    if (reader.Peek() == "loop") {
      reader.Next();
      step->loop = true;
    }
    if (reader.Peek() == "intensity") {
      reader.Next();
      if (!ToInt(reader.Next(), &step->intensity) || step->intensity < 0)
        return Fail(error, reader, "intensity needs a number of 0 or more");
    }
    return true;
  }
  if (word == "fade") {
    step->kind = MusicScriptStep::Fade;
    if (!ToSeconds(reader.Next(), &step->seconds))
      return Fail(error, reader, "fade needs seconds (0 to 3600)");
    if (!ToInt(reader.Next(), &step->value) || step->value < -10000 || step->value > 0)
      return Fail(error, reader, "fade needs a level from -10000 to 0");
    return true;
  }
  if (word == "stop") {
    step->kind = MusicScriptStep::Stop;
    return true;
  }
  if (word == "set") {
    step->kind = MusicScriptStep::Set;
    step->name = reader.Next();
    if (!HasVariable(script, step->name))
      return Fail(error, reader, "set of an undeclared variable \"" + step->name + "\"");
    if (!ToInt(reader.Next(), &step->value)) return Fail(error, reader, "set needs a whole number");
    return true;
  }
  return Fail(error, reader, "unknown step \"" + word + "\"");
}

}  // namespace

bool ParseMusicScript(const char* text, MusicScriptData* script, std::string* error) {
  if (text == nullptr || script == nullptr) return false;
  *script = {};
  Reader reader(text);
  for (std::string word = reader.Next(); !word.empty(); word = reader.Next()) {
    if (word == "variable") {
      std::string name = reader.Next();
      int32_t value = 0;
      if (name.empty() || name == "\"") return Fail(error, reader, "variable needs a name");
      if (HasVariable(*script, name)) return Fail(error, reader, "variable \"" + name + "\" declared twice");
      if (!ToInt(reader.Next(), &value)) return Fail(error, reader, "variable needs a whole number");
      script->variables.emplace_back(name, value);
      continue;
    }
    if (word == "routine") {
      MusicScriptRoutine routine;
      routine.name = reader.Next();
      if (routine.name.empty() || routine.name == "\"") return Fail(error, reader, "routine needs a name");
      if (HasRoutine(*script, routine.name))
        return Fail(error, reader, "routine \"" + routine.name + "\" defined twice");
      // The steps collect in a local routine, which joins the script only once "end" is met. An
      // empty word here means that the text ran out first.
      for (std::string step = reader.Next(); step != "end"; step = reader.Next()) {
        if (step.empty()) return Fail(error, reader, "routine \"" + routine.name + "\" has no end");
        MusicScriptStep made;
        if (!ParseStep(reader, step, *script, &made, error)) return false;
        routine.steps.push_back(std::move(made));
      }
      script->routines.push_back(std::move(routine));
      continue;
    }
    return Fail(error, reader, "unknown word \"" + word + "\"");
  }
  return true;
}
