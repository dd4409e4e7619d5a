#include "kit/audio/VorbisDecoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>

#include <unistd.h>

#include "kit/fs/RegularFile.h"

namespace kit::audio {
namespace {

std::string reasonFor(long code) {
    switch (code) {
    case OV_EREAD:
        return "read error";
    case OV_EFAULT:
        return "internal decoder fault";
    case OV_EIMPL:
        return "uses a feature the decoder does not implement";
    case OV_EINVAL:
        return "invalid or unseekable stream";
    case OV_ENOTVORBIS:
        return "not Ogg Vorbis data";
    case OV_EBADHEADER:
        return "bad Vorbis header";
    case OV_EVERSION:
        return "unsupported Vorbis version";
    case OV_ENOTAUDIO:
        return "not audio data";
    case OV_EBADPACKET:
        return "bad packet";
    case OV_EBADLINK:
        return "corrupt link in the stream";
    case OV_ENOSEEK:
        return "stream is not seekable";
    default:
        return "decoder error " + std::to_string(code);
    }
}

// A cursor over bytes in memory, read through libvorbisfile's callbacks.
struct MemoryCursor {
    DataSourceRef source;
    size_t pos = 0;
};

size_t memoryRead(void* dst, size_t size, size_t count, void* user) {
    auto* c = static_cast<MemoryCursor*>(user);
    if (size == 0)
        return 0;
    size_t n = std::min(count, (c->source->size() - c->pos) / size);
    std::memcpy(dst, c->source->data() + c->pos, n * size);
    c->pos += n * size;
    return n;
}

int memorySeek(void* user, ogg_int64_t offset, int whence) {
    auto* c = static_cast<MemoryCursor*>(user);
    ogg_int64_t base = whence == SEEK_CUR   ? ogg_int64_t(c->pos)
                       : whence == SEEK_END ? ogg_int64_t(c->source->size())
                                            : 0;
    ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(c->source->size()))
        return -1;
    c->pos = size_t(to);
    return 0;
}

long memoryTell(void* user) {
    return long(static_cast<MemoryCursor*>(user)->pos);
}

size_t fileRead(void* dst, size_t size, size_t count, void* user) {
    return std::fread(dst, size, count, static_cast<FILE*>(user));
}

int fileSeek(void* user, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<FILE*>(user), off_t(offset), whence);
}

long fileTell(void* user) {
    return long(ftello(static_cast<FILE*>(user)));
}

// The decoder owns its source, so no close callback is given to libvorbisfile.
const ov_callbacks kMemoryCallbacks{memoryRead, memorySeek, nullptr, memoryTell};
const ov_callbacks kFileCallbacks{fileRead, fileSeek, nullptr, fileTell};

// True when every page of the bytes belongs to the logical stream of the first. Only such a file
// is opened seekable: libvorbisfile (1.3.7) then finds one link and never reads a later link's
// headers while opening, a failure it does not clean up after (it loses that link's serial
// numbers and the headers of the links before).
bool oneLogicalStream(const ov_callbacks& io, void* source) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool seen = false, one = true;
    int serial = 0;
    constexpr long kRead = 8192;
    while (one) {
        char* buffer = ogg_sync_buffer(&sync, kRead);
        const size_t got = buffer ? io.read_func(buffer, 1, size_t(kRead), source) : 0;
        ogg_sync_wrote(&sync, long(got));
        ogg_page page;
        for (int rc; one && (rc = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (rc < 0)
                continue; // bytes that are not a page
            if (seen)
                one = ogg_page_serialno(&page) == serial;
            serial = ogg_page_serialno(&page);
            seen = true;
        }
        if (got == 0)
            break;
    }
    ogg_sync_clear(&sync);
    return one;
}

} // namespace

struct VorbisDecoder::Impl {
    OggVorbis_File vf{};
    bool opened = false;
    FILE* file = nullptr;
    MemoryCursor memory;
    void* source = nullptr;
    ov_callbacks io{};
    // Opened with a seek function. A chained file is read straight through instead, reopened to
    // go back.
    bool seekable = false;

    ~Impl() {
        close();
        if (file)
            std::fclose(file);
    }
    void close() {
        if (opened)
            ov_clear(&vf);
        opened = false;
    }
};

VorbisDecoder::VorbisDecoder(const std::string& path) : mImpl(std::make_unique<Impl>()), mLabel(path) {
    fs::ReadFailure failure;
    const int fd = fs::openRegularFile(path, failure);
    if (fd < 0)
        throw AudioFileExc(path, failure.reason);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        const int cause = errno;
        ::close(fd);
        throw AudioFileExc(path, std::strerror(cause));
    }
    mImpl->file = ::fdopen(fd, "rb");
    if (!mImpl->file) {
        const int cause = errno;
        ::close(fd);
        throw AudioFileExc(path, std::strerror(cause));
    }
    open(mImpl->file, &kFileCallbacks, uint64_t(st.st_size));
}

VorbisDecoder::VorbisDecoder(DataSourceRef source)
    : mImpl(std::make_unique<Impl>()), mLabel(source ? source->label() : std::string()) {
    if (!source)
        throw AudioFileExc(mLabel, "no data");
    mImpl->memory.source = std::move(source);
    open(&mImpl->memory, &kMemoryCallbacks, mImpl->memory.source->size());
}

VorbisDecoder::~VorbisDecoder() = default;

void VorbisDecoder::open(void* source, const void* callbacks, uint64_t bytes) {
    mImpl->source = source;
    mImpl->io = *static_cast<const ov_callbacks*>(callbacks);
    mImpl->seekable = oneLogicalStream(mImpl->io, source);
    reopen();
    vorbis_info* info = ov_info(&mImpl->vf, -1);
    if (!info || info->channels < 1 || info->rate < 1)
        throw AudioFileExc(mLabel, "no audio channels");
    if (info->rate > std::numeric_limits<int>::max())
        throw AudioFileExc(mLabel, "sample rate of " + std::to_string(info->rate) + " Hz");
    const ogg_int64_t stated = mImpl->seekable ? ov_pcm_total(&mImpl->vf, -1) : -1;
    if (mImpl->seekable && stated < 0)
        throw AudioFileExc(mLabel, reasonFor(long(stated)));
    mChannels = size_t(info->channels);
    mSampleRate = size_t(info->rate);
    mFrames = countFrames(bytes);
    if (mFrames == 0)
        throw AudioFileExc(mLabel, "holds no audio that decodes");
    mPagePositionsHold = mImpl->seekable && mFrames == stated;
    rewind();
}

// Opens the bytes from their start.
void VorbisDecoder::reopen() {
    mImpl->close();
    if (mImpl->io.seek_func(mImpl->source, 0, SEEK_SET) != 0)
        throw AudioFileExc(mLabel, reasonFor(OV_EREAD));
    ov_callbacks io = mImpl->io;
    if (!mImpl->seekable)
        io.seek_func = nullptr;
    const int rc = ov_open_callbacks(mImpl->source, &mImpl->vf, nullptr, 0, io);
    if (rc < 0)
        throw AudioFileExc(mLabel, reasonFor(rc));
    mImpl->opened = true;
}

// Decodes the whole file once, from its start, as every later read will.
int64_t VorbisDecoder::countFrames(uint64_t bytes) {
    // An audio packet takes at least 2 bytes (one of data, one of lacing) and gives at most 4096
    // frames (half the largest block): no Vorbis file decodes to more than 2048 frames a byte.
    constexpr uint64_t kMostFramesPerByte = 2048;
    const uint64_t most = bytes > uint64_t(INT64_MAX) / kMostFramesPerByte ? uint64_t(INT64_MAX)
                                                                          : bytes * kMostFramesPerByte;
    rewind();
    constexpr size_t kStep = size_t(1) << 16;
    for (;;) {
        const size_t got = decode(nullptr, kStep);
        if (uint64_t(mNext) > most)
            throw AudioFileExc(mLabel,
                               "decodes to more audio than " + std::to_string(bytes) + " bytes can hold");
        if (got < kStep)
            return mNext;
    }
}

void VorbisDecoder::rewind() {
    if (mImpl->seekable) {
        int rc = ov_raw_seek(&mImpl->vf, 0);
        if (rc < 0)
            throw AudioFileExc(mLabel, reasonFor(rc));
    } else {
        reopen();
    }
    mNext = 0;
}

// One decoded stretch of at most `most` frames from the library: 0 at the end. Gaps in the data
// are passed over (decoding resumes at the next intact page); broken data throws.
long VorbisDecoder::nextFrames(float*** pcm, size_t most) {
    const int want = int(std::min<size_t>(most, 4096));
    for (;;) {
        int link = 0;
        const long got = ov_read_float(&mImpl->vf, pcm, want, &link);
        if (got == OV_HOLE)
            continue;
        if (got < 0)
            throw AudioFileExc(mLabel, reasonFor(got));
        if (got > 0) {
            vorbis_info* info = ov_info(&mImpl->vf, link);
            if (!info || size_t(info->channels) != mChannels || info->rate != long(mSampleRate))
                throw AudioFileExc(mLabel, "channel count or sample rate changes inside the file");
        }
        return got;
    }
}

// Decodes up to `frames` frames into `dst`, or passes over them when `dst` is null.
size_t VorbisDecoder::decode(float* dst, size_t frames) {
    size_t written = 0;
    while (written < frames) {
        float** pcm = nullptr;
        const long got = nextFrames(&pcm, frames - written);
        if (got == 0)
            break;
        if (dst) {
            float* out = dst + written * mChannels;
            for (long f = 0; f < got; ++f)
                for (size_t c = 0; c < mChannels; ++c)
                    *out++ = pcm[c][f];
        }
        written += size_t(got);
        mNext += got;
    }
    return written;
}

size_t VorbisDecoder::read(float* dst, size_t frames) {
    return dst ? decode(dst, frames) : 0;
}

void VorbisDecoder::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, mFrames);
    if (frame == mNext)
        return;
    if (mPagePositionsHold) {
        int rc = ov_pcm_seek(&mImpl->vf, frame);
        if (rc < 0)
            throw AudioFileExc(mLabel, reasonFor(rc));
        mNext = frame;
        return;
    }
    // Forged or restarting page positions (a chain of links that share a serial number) would
    // send the library elsewhere, and a chained file is not opened seekable: the frame is reached
    // by decoding up to it.
    if (frame < mNext)
        rewind();
    decode(nullptr, size_t(frame - mNext));
}

} // namespace kit::audio
