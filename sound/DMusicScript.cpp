/*
 * Runs a text music script: named routines whose steps play, fade and stop Ogg streams and set
 * variables. LoadScript parses the text into m_Script, CallRoutineW runs a routine's steps at
 * once, and Update, called regularly, moves the fades on, notices when a queued file has taken
 * over and drops finished streams. The script is itself an active sound but has no buffer of its
 * own; each entry of m_Streams has one. Streams point into m_Files, so the files must outlive
 * them.
 */
#include "sound/DMusicScript.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/time/Time.h"
#include "sound/OggFile.h"
#include "sound/SoundMan.h"
#include "sound/VorbisActiveSound.h"

namespace {

// A script is a short text; anything longer is not one.
constexpr uint32_t kMaxScriptBytes = 1u << 20;
// The lowest level ApplyVolume sends to a buffer; 0 is the highest.
constexpr float kSilence = -10000.0f;

// Characters from 256 up become '?', so a name that contains one can match only a script name with
// '?' in that place.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != L'\0'; ++text) out.push_back(*text < 256 ? char(*text) : '?');
  return out;
}

bool SameFormat(const plat::audio::WaveFormat& a, const plat::audio::WaveFormat& b) {
  return a.channels == b.channels && a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

std::unique_ptr<wchar_t[]> ToWideString(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  auto wide = std::make_unique<wchar_t[]>(length + 1);
  // Going through unsigned char keeps byte 0xE9 as 0x00E9 where char is signed, and Narrow turns
  // it back into the same byte.
  for (size_t i = 0; i < length; ++i) wide[i] = wchar_t(static_cast<unsigned char>(text[i]));
  wide[length] = L'\0';
  return wide;
}

CDMusicScript* GetCurrentMusicScript() {
  CSoundMan* manager = GetSoundMan();
  CActiveSound* sound = manager != nullptr ? manager->GetActiveSound(manager->m_CurrentMusic) : nullptr;
  // The music bit, set by the CDMusicScript constructor, is what justifies the static_cast below;
  // another kind of sound must not carry it.
  if (sound == nullptr || (sound->m_Flags & kActiveSoundMusic) == 0) return nullptr;
  return static_cast<CDMusicScript*>(sound);
}

namespace {
ActiveSoundDesc ScriptRequest() {
  ActiveSoundDesc request(nullptr, nullptr, false, kDefaultSoundMaxDistance, 0, 1.0f, 0, false, false);
  request.Reset();
  return request;
}
}  // namespace

CDMusicScript::CDMusicScript() : CActiveSound(ScriptRequest(), nullptr) {
  m_Flags = kActiveSoundFlag | kActiveSoundMusic;
}

CDMusicScript::~CDMusicScript() {
  CDMusicScript::Release();
}

bool CDMusicScript::LoadScript(const char* path, CSoundMan* manager) {
  // The old script goes first, so a failed load leaves nothing loaded and nothing playing.
  Release();
  if (manager == nullptr || manager->GetAudioDevice() == nullptr || path == nullptr) return false;
  // A name that is not found as given is looked up in the music folder.
  std::string chosen = path;
  if (!plat::fs::Exists(chosen)) {
    // Only the file name is kept: "a/b/theme.txt" is looked for as "theme.txt" directly in the
    // music folder.
    const std::string name = std::filesystem::path(chosen).filename().string();
    chosen = manager->GetMusicFolder() + "/" + name;
  }
  uint32_t size = 0;
  // One byte more than the limit is asked for, so a file that is too long shows as size >
  // kMaxScriptBytes without being read whole.
  uint8_t* bytes =
      plat::fs::Exists(chosen) ? ReadFileRange(chosen.c_str(), &size, 0, kMaxScriptBytes + 1) : nullptr;
  if (bytes == nullptr) {
    plat::debug::OutputDebugString("CDMusicScript::LoadScript() - DMUS_E_LOADER_FAILEDOPEN\n");
    return false;
  }
  const std::string text(reinterpret_cast<const char*>(bytes), std::min(size, kMaxScriptBytes + 1));
  ReleaseFileBuffer(bytes);
  std::string error;
  if (size > kMaxScriptBytes) error = "longer than 1 MB";
  // The parser gets a C string and would take a NUL byte for the end of the script, dropping the
  // rest unnoticed.
  if (!error.empty() || text.find('\0') != std::string::npos) {
    if (error.empty()) error = "a NUL byte in the text";
  } else if (ParseMusicScript(text.c_str(), &m_Script, &error)) {
    m_Manager = manager;
    m_Folder = manager->GetMusicFolder();
    m_LastUpdateMs = plat::time::GetTimeMs();
    m_Loaded = true;
    return true;
  }
  DebugPrintf("CDMusicScript::LoadScript() - %s, %s\n", chosen.c_str(), error.c_str());
  // A parse that failed part way may have left some variables or routines behind.
  m_Script = {};
  return false;
}

void CDMusicScript::SetVolume(float volume) {
  // Zero goes straight to the silence level instead of through the curve. The value reaches the
  // streams when the routine ends, since CallRoutineW then applies the volumes again.
  const auto value = long(volume == 0.0f ? -10000 : SoundVolumeCurve(volume));
  SetVariable(m_VolumeVariable.c_str(), value);
  CallRoutineW(m_VolumeRoutine.c_str());
  m_CurrentVolume = volume;
}

// The pointer leads into m_Script and is good only until the script is replaced or released.
int32_t* CDMusicScript::Variable(const std::string& name) {
  for (auto& [declared, value] : m_Script.variables)
    if (declared == name) return &value;
  return nullptr;
}

void CDMusicScript::SetVariable(const wchar_t* name, long value) {
  if (!m_Loaded) return;
  int32_t* variable = Variable(Narrow(name));
  if (variable == nullptr) {
    plat::debug::OutputDebugString(
        "CDMusicScript::SetVariable() - The variable does not exist in this script.\n");
    return;
  }
  *variable = int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// Leaves value untouched when the name is unknown. After Release the list is empty, so every name
// is unknown.
bool CDMusicScript::GetVariable(const char* name, long* value) const {
  for (const auto& [declared, held] : m_Script.variables) {
    if (declared == name) {
      if (value != nullptr) *value = held;
      return true;
    }
  }
  return false;
}

void CDMusicScript::CallRoutine(const char* name) {
  std::unique_ptr<wchar_t[]> wide = ToWideString(name);
  CallRoutineW(wide.get());
}

void CDMusicScript::CallRoutineW(const wchar_t* name) {
  if (!m_Loaded) return;
  const std::string wanted = Narrow(name);
  // Only the first routine of that name runs, and an unknown name does nothing. The steps run in
  // order within this call, so a Set before a Play already counts for the new stream.
  for (const MusicScriptRoutine& routine : m_Script.routines) {
    if (routine.name != wanted) continue;
    for (const MusicScriptStep& step : routine.steps) RunStep(step);
    for (Stream& stream : m_Streams) ApplyVolume(stream);
    return;
  }
}

void CDMusicScript::RunStep(const MusicScriptStep& step) {
  switch (step.kind) {
    case MusicScriptStep::Play:
      PlayStep(step);
      break;
    case MusicScriptStep::Fade:
      for (Stream& stream : m_Streams) {
        // Starts from the present level, so a fade that interrupts another goes on without a jump.
        // Only streams that exist now are faded; one started by a later Play step of the same
        // routine is not.
        stream.fadeFrom = stream.level;
        stream.fadeTo = float(step.value);
        stream.fadeSeconds = step.seconds;
        stream.fadeElapsed = 0.0f;
        stream.fading = step.seconds > 0.0f;
        if (!stream.fading) stream.level = stream.fadeTo;
      }
      // A fade to silence in no time ends those streams now.
      std::erase_if(m_Streams, [](const Stream& s) { return !s.fading && s.level <= kSilence; });
      break;
    case MusicScriptStep::Stop:
      StopStreams();
      break;
    case MusicScriptStep::Set:
      if (int32_t* variable = Variable(step.name)) *variable = step.value;
      break;
  }
}

// A file is kept under its name even when loading failed, so it is not tried again before Release.
// PlayStep recognises such a file by its 0 channels.
COggFile* CDMusicScript::FindFile(const std::string& name) {
  for (auto& [held, file] : m_Files)
    if (held == name) return file.get();
  auto file = std::make_unique<COggFile>();
  const std::string path = m_Folder + "/" + name;
  file->Load(path.c_str(), 0);
  m_Files.emplace_back(name, std::move(file));
  return m_Files.back().second.get();
}

std::unique_ptr<CVorbisActiveSound> CDMusicScript::StartStream(COggFile* file, bool loop) {
  ActiveSoundDesc request = ScriptRequest();
  request.m_Category = kMusicCategory;
  request.m_Loop = loop;
  std::unique_ptr<CActiveSound> made = file->CreateActiveSound(request, m_Manager);
  auto* streamed = dynamic_cast<CVorbisActiveSound*>(made.get());
  if (streamed == nullptr) return nullptr;
  // Ownership moves to the typed pointer. A sound of another class stays with made and is
  // destroyed on the return above.
  made.release();
  std::unique_ptr<CVorbisActiveSound> sound(streamed);
  sound->Play();
  return sound;
}

void CDMusicScript::PlayStep(const MusicScriptStep& step) {
  COggFile* file = FindFile(step.name);
  if (file->GetFormat().channels == 0) {
    DebugPrintf("CDMusicScript: %s cannot be played\n", step.name.c_str());
    return;
  }
  if (step.intensity >= 0) {
    // The looping stream that carries the intensities; one that fades out
    // to silence has left already.
    Stream* carrier = nullptr;
    for (Stream& stream : m_Streams) {
      const bool leaving = stream.fading && stream.fadeTo <= kSilence;
      if (stream.intensity >= 0 && !leaving) carrier = &stream;
    }
    if (carrier != nullptr) {
      // A queued intensity counts as the current one: with 1 playing and 2 queued, asking for 2
      // changes nothing, while asking for 1 queues again.
      const int32_t coming = carrier->hasNext ? carrier->nextIntensity : carrier->intensity;
      if (coming == step.intensity) return;
      const VorbisStreamState* state = carrier->sound->GetStream();
      if (carrier->loop && state != nullptr && !state->ended &&
          SameFormat(file->GetFormat(), carrier->file->GetFormat())) {
        // Goes on from the carrier's next loop point, without a gap. The
        // count of hand-overs is read before the file is queued: the stream
        // thread may take it at once, and that hand-over must show.
        carrier->switches = state->switches;
        carrier->sound->QueueNext(file->GetView(), file->GetFileSize(), step.loop);
        carrier->hasNext = true;
        carrier->nextFile = file;
        carrier->nextLoop = step.loop;
        carrier->nextIntensity = step.intensity;
        return;
      }
      // No hand-over is possible when the carrier does not loop, has ended or has another format,
      // so it is cut off and the new file starts from its beginning. The carrier pointer must not
      // be used after the erase.
      carrier->sound->Release();
      std::erase_if(m_Streams, [carrier](const Stream& s) { return &s == carrier; });
    }
  }
  // Steps with a negative intensity come straight here and play beside the streams already
  // running.
  std::unique_ptr<CVorbisActiveSound> sound = StartStream(file, step.loop);
  if (sound == nullptr) return;
  Stream stream;
  stream.sound = std::move(sound);
  stream.file = file;
  stream.intensity = step.intensity;
  stream.loop = step.loop;
  m_Streams.push_back(std::move(stream));
  ApplyVolume(m_Streams.back());
}

void CDMusicScript::ApplyVolume(Stream& stream) {
  const int32_t* base = Variable("volume");
  // Both parts add up on the device's scale: a base of -600 and a fade level of -2500 give -3100.
  // A script without a "volume" variable counts as 0. The sum is clamped, and the device is called
  // only when the result differs from the last one applied.
  const float level = float(base != nullptr ? *base : 0) + stream.level;
  const auto volume = int32_t(std::clamp(level, kSilence, 0.0f));
  if (volume == stream.appliedVolume || stream.sound->m_Desc.m_Buffer == nullptr) return;
  stream.sound->m_Desc.m_Buffer->SetVolume(volume);
  stream.appliedVolume = volume;
}

void CDMusicScript::Update() {
  const uint32_t now = plat::time::GetTimeMs();
  // The unsigned subtraction stays right when the millisecond counter wraps past zero.
  const float seconds = float(now - m_LastUpdateMs) / 1000.0f;
  m_LastUpdateMs = now;
  for (Stream& stream : m_Streams) {
    if (stream.fading) {
      stream.fadeElapsed += seconds;
      // A fade from 0 to -10000 over 2 seconds has t = 0.25 after half a second, which gives level
      // -2500. The cap at 1 makes a late update end exactly on fadeTo.
      const float t = std::min(1.0f, stream.fadeElapsed / stream.fadeSeconds);
      stream.level = stream.fadeFrom + (stream.fadeTo - stream.fadeFrom) * t;
      if (t >= 1.0f) stream.fading = false;
    }
    const VorbisStreamState* state = stream.sound->GetStream();
    // A count that differs from the one PlayStep noted means the stream thread has moved on to the
    // queued file, so the stream's description follows. Until then GetStreamFile and GetIntensity
    // still report the old file.
    if (stream.hasNext && state != nullptr && state->switches != stream.switches) {
      stream.file = stream.nextFile;
      stream.loop = stream.nextLoop;
      stream.intensity = stream.nextIntensity;
      stream.hasNext = false;
    }
    ApplyVolume(stream);
  }
  // A stream goes when it has faded to silence or has played out: its thread
  // has ended, or rests with its buffer stopped. While the thread works the
  // buffer's playing bit says nothing: between a fill and the thread's start
  // of the buffer, or while a refill stops it, the bit is clear for a moment,
  // and a stream dropped then left the music silent for good.
  std::erase_if(m_Streams, [](Stream& s) {
    const VorbisStreamState* state = s.sound->GetStream();
    if (!s.fading && s.level <= kSilence) return true;
    if (state == nullptr || state->ended) return true;
    return state->waiting && !s.sound->IsPlaying();
  });
}

const char* CDMusicScript::GetStreamFile(size_t index) const {
  if (index >= m_Streams.size() || m_Streams[index].file == nullptr) return "";
  return m_Streams[index].file->GetPath().c_str();
}

// The last match wins, so a newly started stream hides an older one that is still fading out; -1
// means no stream carries an intensity.
int32_t CDMusicScript::GetIntensity() const {
  int32_t intensity = -1;
  for (const Stream& stream : m_Streams)
    if (stream.intensity >= 0) intensity = stream.intensity;
  return intensity;
}

void CDMusicScript::StopStreams() {
  // Destroying the entries destroys their sounds, whose destructors stop the buffers.
  m_Streams.clear();
}

void CDMusicScript::Stop() {
  // The script decides how its music ends: without a routine of this name nothing changes, and in
  // either case the script stays loaded.
  CallRoutine("DM_stop_everything");
}

void CDMusicScript::Release() {
  // Streams go before m_Files because they play from those files and hold plain pointers to them.
  StopStreams();
  m_Files.clear();
  m_Script = {};
  m_Loaded = false;
  m_Manager = nullptr;
  CActiveSound::Release();
}
