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

#include "kit/audio/Playable.h"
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
    case OV_FALSE:
        return "no data where more was expected (has the file changed since it was opened?)";
    case OV_EOF:
        return "the data ends before the place sought (has the file changed since it was opened?)";
    case OV_HOLE:
        return "a gap in the data";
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

// What one pass over the pages of the bytes tells: their checksums, headers and the head bits of
// each packet are read, no audio is decoded.
struct PageScan {
    // Every page belongs to the logical stream of the first. Only such a file is opened seekable:
    // libvorbisfile (1.3.7) then finds one link and never reads a later link's headers while
    // opening, a failure it does not clean up after (it loses that link's serial numbers and the
    // headers of the links before).
    bool oneStream = true;
    // Moreover the bytes are whole pages that pass their checks, numbered one after the other,
    // beginning the stream on the first and ending it on the last; three Vorbis headers, then
    // packets that all decode; and each page states as its position the frames its packets and
    // those before them decode to (the last page may state fewer, which cut the end).
    bool intact = true;
};

// Follows the packets of one logical stream as libvorbis decodes them, by their head bits alone.
class PacketModel {
  public:
    PacketModel() {
        vorbis_info_init(&mInfo);
        vorbis_comment_init(&mComment);
    }
    ~PacketModel() {
        if (mDecoding) {
            vorbis_block_clear(&mBlock);
            vorbis_dsp_clear(&mDsp);
        }
        vorbis_comment_clear(&mComment);
        vorbis_info_clear(&mInfo);
    }
    PacketModel(const PacketModel&) = delete;
    PacketModel& operator=(const PacketModel&) = delete;

    bool headersRead() const { return mHeaders == 3; }
    int64_t frames() const { return mFrames; }

    // False when the packet is not one the decoder takes.
    bool add(ogg_packet& packet) {
        if (mHeaders < 3) {
            if (vorbis_synthesis_headerin(&mInfo, &mComment, &packet) != 0)
                return false;
            if (++mHeaders == 3) {
                if (vorbis_synthesis_init(&mDsp, &mInfo) != 0)
                    return false;
                vorbis_block_init(&mDsp, &mBlock);
                mDecoding = true;
            }
            return true;
        }
        if (vorbis_synthesis_trackonly(&mBlock, &packet) != 0)
            return false;
        // The decoder gives a quarter of the previous block and a quarter of this one, nothing for
        // the first.
        const int64_t block = vorbis_info_blocksize(&mInfo, int(mBlock.W));
        if (block <= 0)
            return false;
        if (mPreviousBlock > 0)
            mFrames += mPreviousBlock / 4 + block / 4;
        mPreviousBlock = block;
        return true;
    }

  private:
    vorbis_info mInfo;
    vorbis_comment mComment;
    vorbis_dsp_state mDsp{};
    vorbis_block mBlock{};
    bool mDecoding = false;
    int mHeaders = 0;
    int64_t mPreviousBlock = 0;
    int64_t mFrames = 0;
};

// Stops early, its result unsettled, once `stop` is set.
PageScan scanPages(const ov_callbacks& io, void* source, const std::atomic<bool>* stop) {
    PageScan scan;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream{};
    PacketModel model;
    bool seen = false, ended = false;
    int serial = 0;
    long nextPage = 0;
    int64_t pageStart = 0; // the frames before the page's packets
    constexpr long kRead = 1 << 16;
    while (scan.oneStream && !(stop && stop->load())) {
        char* buffer = ogg_sync_buffer(&sync, kRead);
        const size_t got = buffer ? io.read_func(buffer, 1, size_t(kRead), source) : 0;
        ogg_sync_wrote(&sync, long(got));
        ogg_page page;
        for (int rc; scan.oneStream && (rc = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (rc < 0) {
                scan.intact = false; // bytes that are not a page, or a page that fails its check
                continue;
            }
            if (seen)
                scan.oneStream = ogg_page_serialno(&page) == serial;
            else
                ogg_stream_init(&stream, ogg_page_serialno(&page));
            serial = ogg_page_serialno(&page);
            const bool first = !seen;
            seen = true;
            if (!scan.intact || !scan.oneStream)
                continue;
            if (ended || ogg_page_pageno(&page) != nextPage++ || bool(ogg_page_bos(&page)) != first ||
                ogg_stream_pagein(&stream, &page) != 0) {
                scan.intact = false;
                continue;
            }
            ended = ogg_page_eos(&page);
            ogg_packet packet;
            for (int out; scan.intact && (out = ogg_stream_packetout(&stream, &packet)) != 0;)
                scan.intact = out == 1 && model.add(packet);
            const int64_t granule = ogg_page_granulepos(&page);
            if (granule != -1) {
                const bool audio = model.headersRead() && model.frames() > 0;
                if (!audio  ? granule != 0
                    : ended ? granule < pageStart || granule > model.frames()
                            : granule != model.frames())
                    scan.intact = false;
                pageStart = model.frames();
            }
        }
        if (got == 0)
            break;
    }
    // Bytes after the last whole page: a page cut short.
    if (!ended || !model.headersRead() || sync.fill > sync.returned)
        scan.intact = false;
    if (seen)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return scan;
}

// The position the last page of the bytes states, when it is the end of the logical stream
// `serial`; -1 otherwise. A page is at most 65307 bytes long.
int64_t statedAtEnd(const ov_callbacks& io, void* source, uint64_t bytes, long serial) {
    const uint64_t tail = std::min<uint64_t>(bytes, uint64_t(1) << 17);
    if (io.seek_func(source, ogg_int64_t(bytes - tail), SEEK_SET) != 0)
        return -1;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    int64_t stated = -1;
    for (uint64_t read = 0; read < tail;) {
        const long want = long(std::min<uint64_t>(tail - read, 1 << 16));
        char* buffer = ogg_sync_buffer(&sync, want);
        const size_t got = buffer ? io.read_func(buffer, 1, size_t(want), source) : 0;
        if (got == 0)
            break;
        ogg_sync_wrote(&sync, long(got));
        read += got;
        ogg_page page;
        for (int rc; (rc = ogg_sync_pageout(&sync, &page)) != 0;)
            if (rc > 0)
                stated = ogg_page_serialno(&page) == int(serial) && ogg_page_eos(&page)
                             ? ogg_page_granulepos(&page)
                             : -1;
    }
    const bool cutShort = sync.fill > sync.returned;
    ogg_sync_clear(&sync);
    return cutShort ? -1 : stated;
}

// The reason Ogg bytes that libvorbisfile refused are not Ogg Vorbis: what the first logical
// stream holds by the magic of its first packet, or where the bytes end.
std::string whyNotVorbis(const ov_callbacks& io, void* source) {
    if (io.seek_func(source, 0, SEEK_SET) != 0)
        return reasonFor(OV_EREAD);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    bool streamOpen = false;
    size_t total = 0, beforeFirstPage = 0;
    int packets = 0;
    std::string magic;
    constexpr long kRead = 1 << 16;
    while (packets < 3) {
        char* buffer = ogg_sync_buffer(&sync, kRead);
        const size_t got = buffer ? io.read_func(buffer, 1, size_t(kRead), source) : 0;
        ogg_sync_wrote(&sync, long(got));
        total += got;
        ogg_page page;
        for (int rc; packets < 3 && (rc = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (rc < 0) {
                if (!streamOpen)
                    beforeFirstPage = 1;
                continue;
            }
            if (!streamOpen) {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamOpen = true;
            }
            if (ogg_stream_pagein(&stream, &page) != 0)
                continue; // another logical stream's page
            ogg_packet packet;
            while (packets < 3 && ogg_stream_packetout(&stream, &packet) == 1) {
                if (packets++ == 0)
                    magic.assign(reinterpret_cast<const char*>(packet.packet),
                                 size_t(std::min(packet.bytes, 8L)));
            }
        }
        if (got == 0)
            break;
    }
    if (streamOpen)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);

    const std::string prefix = reasonFor(OV_ENOTVORBIS) + ": ";
    if (total == 0)
        return prefix + "the file is empty";
    if (!streamOpen)
        return prefix + "it holds no Ogg page";
    if (beforeFirstPage && magic.empty())
        return prefix + "its first Ogg page is damaged";
    if (magic.empty())
        return prefix + "it ends inside its first packet";
    const struct {
        const char* magic;
        size_t size;
        const char* codec;
    } kCodecs[] = {{"OpusHead", 8, "Opus"},
                   {"\x7f"
                    "FLAC",
                    5, "FLAC"},
                   {"Speex   ", 8, "Speex"},
                   {"\x80theora", 7, "Theora"},
                   {"fishead", 7, "Skeleton"},
                   {"\x80"
                    "daala",
                    6, "Daala"},
                   {"CELT    ", 8, "CELT"}};
    for (const auto& codec : kCodecs)
        if (magic.compare(0, codec.size, codec.magic, codec.size) == 0)
            return prefix + "it holds " + codec.codec + ", another codec";
    if (magic.compare(0, 7, "\x01vorbis", 7) != 0)
        return prefix + "its first packet is of no codec known here";
    if (packets < 3)
        return "cut short inside its Vorbis headers (" + std::to_string(packets) + " of 3)";
    return reasonFor(OV_EBADHEADER);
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

VorbisDecoder::VorbisDecoder(const std::string& path, Opening opening, const std::atomic<bool>* stop)
    : mImpl(std::make_unique<Impl>()), mLabel(path), mOpening(opening), mStop(stop) {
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

void VorbisDecoder::stopIfAsked() const {
    if (mStop && mStop->load())
        throw AudioFileExc(mLabel, "its opening was stopped");
}

void VorbisDecoder::open(void* source, const void* callbacks, uint64_t bytes) {
    mImpl->source = source;
    mImpl->io = *static_cast<const ov_callbacks*>(callbacks);
    if (mOpening == Opening::Headers) {
        openHeaders(bytes);
        return;
    }
    const PageScan pages = scanPages(mImpl->io, source, mStop);
    stopIfAsked();
    mImpl->seekable = pages.oneStream;
    openFormat();
    const ogg_int64_t stated = mImpl->seekable ? ov_pcm_total(&mImpl->vf, -1) : -1;
    if (mImpl->seekable && stated < 0)
        throw AudioFileExc(mLabel, reasonFor(long(stated)));
    // An intact file whose end decodes where its positions say is as long as they say; any other
    // is decoded whole to count its frames.
    if (pages.intact && stated > 0 && uint64_t(stated) <= mostFrames(bytes) && endHolds(stated)) {
        mFrames = stated;
    } else {
        mFrames = countFrames(bytes);
        mDecodedToOpen = mFrames;
        if (mFrames == 0)
            throw AudioFileExc(mLabel, "holds no audio that decodes");
    }
    mPagePositionsHold = mImpl->seekable && mFrames == stated;
    rewind();
}

// Opens the bytes by their headers, and takes their format when it is one the show plays.
void VorbisDecoder::openFormat() {
    reopen();
    vorbis_info* info = ov_info(&mImpl->vf, -1);
    if (!info)
        throw AudioFileExc(mLabel, "no audio channels");
    const std::string unplayable = unplayableFormat(info->channels, info->rate);
    if (!unplayable.empty())
        throw AudioFileExc(mLabel, unplayable);
    mChannels = size_t(info->channels);
    mSampleRate = size_t(info->rate);
}

void VorbisDecoder::openHeaders(uint64_t bytes) {
    mImpl->seekable = false;
    openFormat();
    // The first audio: a file without any that decodes is refused as a checked opening refuses it.
    float** pcm = nullptr;
    mDecodedToOpen = nextFrames(&pcm, 4096);
    if (mDecodedToOpen == 0)
        throw AudioFileExc(mLabel, "holds no audio that decodes");
    const int64_t stated = statedAtEnd(mImpl->io, mImpl->source, bytes, ov_serialnumber(&mImpl->vf, -1));
    mFrames = stated > 0 && uint64_t(stated) <= mostFrames(bytes) ? stated : 0;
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
    if (rc == OV_ENOTVORBIS || rc == OV_EBADHEADER)
        throw AudioFileExc(mLabel, whyNotVorbis(mImpl->io, mImpl->source));
    if (rc < 0)
        throw AudioFileExc(mLabel, reasonFor(rc));
    mImpl->opened = true;
}

// An audio packet takes at least 2 bytes (one of data, one of lacing) and gives at most 4096 frames
// (half the largest block): no Vorbis file decodes to more than 2048 frames a byte.
uint64_t VorbisDecoder::mostFrames(uint64_t bytes) {
    constexpr uint64_t kMostFramesPerByte = 2048;
    return bytes > uint64_t(INT64_MAX) / kMostFramesPerByte ? uint64_t(INT64_MAX)
                                                            : bytes * kMostFramesPerByte;
}

// Whether the last stretch before the stated end decodes in its place and the audio ends there.
// With the pages checked by scanPages, this proves the end; the frames before it are the
// positions' word, which a page cannot overstate by more than its packets give.
bool VorbisDecoder::endHolds(int64_t stated) {
    constexpr int64_t kEndFrames = 1 << 15;
    const int64_t from = std::max<int64_t>(0, stated - kEndFrames);
    try {
        if (ov_pcm_seek(&mImpl->vf, from) != 0 || ov_pcm_tell(&mImpl->vf) != from)
            return false;
        mNext = from;
        const size_t wanted = size_t(stated - from);
        const size_t got = decode(nullptr, wanted + 1);
        mDecodedToOpen = int64_t(got);
        return got == wanted;
    } catch (const AudioFileExc&) {
        return false; // said by the count that follows, should it fail too
    }
}

// Decodes the whole file once, from its start, as every later read will.
int64_t VorbisDecoder::countFrames(uint64_t bytes) {
    const uint64_t most = mostFrames(bytes);
    rewind();
    constexpr size_t kStep = size_t(1) << 16;
    for (;;) {
        stopIfAsked();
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
    frame = lengthChecked() ? std::clamp<int64_t>(frame, 0, mFrames) : std::max<int64_t>(frame, 0);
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
