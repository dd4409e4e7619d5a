#pragma once
// The music stream library: FMOD 3.6's FSOUND operations that the show calls, written over
// libvorbisfile (decoding) and SDL2 audio (output). The show calls them from its main thread;
// they share the streams with the audio device thread.
//
// A stream's position is the show's clock. While an audio device is open the device drives it:
// the device is handed the stream's decoded frames one after the other, unchanged, and the
// position is the frame being heard now (what was handed minus what the device still holds),
// advancing smoothly between device blocks. Play, pause, stop and seek take effect at the next
// device block; the position reports them at once. Without an audio device the position runs on
// the wall clock and nothing is heard.
//
// Every stream operation accepts an empty handle: it does nothing and reports 0, false or -1.

struct FSOUND_STREAM;

// 3.6.
float FSOUND_GetVersion();

// Settings taken by the next FSOUND_Init; false once the library is running.
bool FSOUND_SetMixer(int mixer);
bool FSOUND_SetDriver(int driver);
bool FSOUND_SetOutput(int output);
// Output latency in milliseconds (the device block is about a quarter of it).
bool FSOUND_SetBufferSize(int ms);

// Starts the library with a mixing rate (8000 to 192000 Hz) and a number of channels (1 to 32);
// fails, changing nothing, when a value is out of range. Started again while running, it first
// closes (every channel stops). An audio device that cannot be opened is not a failure: the
// streams then play silently on the wall clock.
bool FSOUND_Init(int mixRate, int maxChannels, unsigned int flags);
// Stops every channel and closes the audio device. Streams stay valid handles and keep their
// positions.
void FSOUND_Close();

// Opens an Ogg Vorbis file as a stream, stopped at 0. Empty handle (nullptr) when the library
// is not running, or the file cannot be opened as Ogg Vorbis or is not music the device plays
// (kit/audio/Playable.h; logged). The file is then checked whole on a thread of the library; until
// that ends, the length is what the file states (0 when it states none it could hold) and the
// position stays a millisecond short of it. Then the length is the audio that decodes, whatever
// its pages state; a file that fails the check ends where it got to (logged). Seeking is always
// sample-accurate whatever the mode; `length` is unused.
FSOUND_STREAM* FSOUND_Stream_OpenFile(const char* name, unsigned int mode, int length);
// Stops the stream and releases it (its file and decoder); the handle is invalid afterwards.
// False for an empty handle or one that is not open.
bool FSOUND_Stream_Close(FSOUND_STREAM* stream);
// Plays the stream on a channel from its position (from 0 when it has played to its end),
// unpaused. Whatever the channel played before stops. The audio device is set to the stream's
// sample rate when it runs at another. Returns the channel or -1.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
// Stops the stream; it keeps its position, from which a later play goes on.
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);
// Pauses or resumes a channel; a paused channel holds its stream's position.
bool FSOUND_SetPaused(int channel, bool paused);
// Position in milliseconds: 0 to the length, which it reaches and keeps when the stream ends.
// Never goes backwards while the stream plays on.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream);
// Moves the position (0 to the length); the next FSOUND_Stream_GetTime reports it. A time out of
// that range is refused and the position stays, as is any time while the stream's file is being
// checked and states no length.
bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
