/*
 * Reads and writes the XML timeline: under the root, one element with the header (version,
 * keyframe count) and then one element per keyframe, each a flat run of values. visitStoredValues
 * fixes the order of those values for every file version, and the writer, the reader and the value
 * counter all walk it, so a new field goes in there behind a version test. Loading refuses deep
 * nesting and bad syntax before cereal sees the text, starts each keyframe from defaults[0], and
 * reports any failure as a TimelineFileError naming the file and the element. Saving writes the
 * current version and replaces the file atomically.
 */
#include "src/timeline/TimelineFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>

#include <cereal/archives/xml.hpp>

#include "kit/fs/RegularFile.h"
#include "kit/log/Log.h"
#include "src/timeline/AtomicFile.h"
#include "src/timeline/XmlNesting.h"
#include "src/timeline/XmlSyntax.h"

namespace bl {

namespace {

// Every value of one keyframe element in file order, skipping those `version` lacks.
// Record is dataGUI or const dataGUI.
template <class Record, class Visit> void visitStoredValues(Record& k, int version, Visit&& visit) {
    // vec3 visits x, y, z; quat adds w after them; colour visits r, g, b.
    auto vec3 = [&](auto& v) {
        visit(v.x);
        visit(v.y);
        visit(v.z);
    };
    auto quat = [&](auto& q) {
        vec3(q);
        visit(q.w);
    };
    auto colour = [&](auto& c) {
        visit(c.r);
        visit(c.g);
        visit(c.b);
    };

    visit(k.reserved);
    visit(k.startTime);
    visit(k.duration);
    vec3(k.camPos);
    vec3(k.camTarget);
    quat(k.camRot);
    visit(k.mainLight);
    vec3(k.lightPos);
    visit(k.lightRadius);
    visit(k.lightIntens);
    visit(k.lightVolume);
    quat(k.lightRot);
    colour(k.lightColorAmbi);
    colour(k.lightColorDiff);
    colour(k.lightColorSpec);
    // Objects 4 to 9 are never stored, so loading leaves them as the starting record had them.
    for (int i = 0; i < dataGUI::kUsedObjectCount; ++i) {
        auto& o = k.objects[i];
        visit(o.model);
        vec3(o.pos);
        // Version 1 stores only x, y and z of an object's rotation; on loading, w keeps what the
        // starting record held.
        vec3(o.rot);
        if (version >= 2)
            visit(o.rot.w);
        vec3(o.scale);
        visit(o.name);
        visit(o.kind);
        visit(o.texture);
        visit(o.texScale);
        if (version >= 4)
            colour(o.color);
        if (version >= 5) {
            visit(o.animSpeed);
            visit(o.animOffset);
        }
    }
    visit(k.type);
    if (version >= 3)
        visit(k.type2);
    // File order, not struct order: cubeEdge comes before cubeSize, and changing any order here
    // misreads existing files.
    visit(k.cubeEdge);
    visit(k.cubeSize);
    visit(k.amp);
    visit(k.amp2);
    visit(k.cloudParam);
    vec3(k.cubePos);
    visit(k.cubeRot);
    visit(k.tree);
    vec3(k.texOffset);
    vec3(k.texScale);
    visit(k.texture);
    visit(k.bump);
    visit(k.bloomAttenuation);
    visit(k.globalFade);
    if (version >= 2)
        vec3(k.scaleRoom);
}

// Walks a default record only to count; version 1 gives 110 values and version 5 gives 138.
int storedValueCount(int version) {
    const dataGUI probe;
    int count = 0;
    visitStoredValues(probe, version, [&](const auto&) { ++count; });
    return count;
}

struct ValueWriter {
    cereal::XMLOutputArchive& ar;

    void operator()(const SceneObjectKey::Kind& kind) const { ar(static_cast<std::int32_t>(kind)); }
    template <class T> void operator()(const T& value) const { ar(value); }
};

// Reads the values of the element the archive is in, one after the other. The archive cannot
// step past the last child of an element, so every read first checks that one is left.
class ValueReader {
  public:
    ValueReader(cereal::XMLInputArchive& ar, std::string expected)
        : mAr(ar), mExpected(std::move(expected)) {}

    // Any 32-bit number is taken and cast to Kind.
    void operator()(SceneObjectKey::Kind& kind) {
        std::int32_t value = 0;
        (*this)(value);
        kind = static_cast<SceneObjectKey::Kind>(value);
    }

    // Only "true" and "false" are taken; any other text leaves the field as it is.
    void operator()(bool& flag) {
        // Read as text through the generic overload, so it counts as a value and fails the same
        // way when none is left.
        std::string text;
        (*this)(text);
        std::istringstream is(text);
        bool value = false;
        if (is >> std::boolalpha >> value)
            flag = value;
    }

    template <class T> void operator()(T& value) {
        // No node name means the element has no child left to read.
        if (mAr.getNodeName() == nullptr)
            throw TimelineFileError("it holds only " + std::to_string(mRead) + " values where " + mExpected);
        // The archive's conversion errors become messages that number the failing value by its
        // position, counted from 0.
        try {
            mAr(value);
        } catch (const std::invalid_argument& e) {
            throw TimelineFileError("value " + std::to_string(mRead) + " is not a number (" + e.what() + ")");
        } catch (const std::out_of_range& e) {
            throw TimelineFileError("value " + std::to_string(mRead) + " is out of range for its type (" +
                                    e.what() + ")");
        }
        ++mRead;
    }

  private:
    cereal::XMLInputArchive& mAr;
    std::string mExpected;
    int mRead = 0;
};

// The elements of the root: cereal starts and ends one element around each of these.
struct HeaderOut {
    // These wrappers hold references and let cereal call save or load inside an element of their
    // own, one for the header and one for each keyframe.
    const Scene& scene;
    template <class Archive> void save(Archive& ar) const { writeSceneHeader(ar, scene); }
};
struct HeaderIn {
    Scene& scene;
    template <class Archive> void load(Archive& ar) { readSceneHeader(ar, scene); }
};
struct KeyframeOut {
    const dataGUI& keyframe;
    int version;
    template <class Archive> void save(Archive& ar) const { writeKeyframeRecord(ar, keyframe, version); }
};
struct KeyframeIn {
    dataGUI& keyframe;
    int version;
    template <class Archive> void load(Archive& ar) { readKeyframeRecord(ar, keyframe, version); }
};

// A timeline nests three levels; far deeper texts are refused before they reach the parser.
constexpr int kMaxElementDepth = 256;

} // namespace

void writeSceneHeader(cereal::XMLOutputArchive& ar, const Scene& scene) {
    ValueWriter write{ar};
    write(scene.version);
    write(scene.keyframeCount);
}

void readSceneHeader(cereal::XMLInputArchive& ar, Scene& scene) {
    ValueReader read(ar, "the header needs 2");
    read(scene.version);
    read(scene.keyframeCount);
}

void writeKeyframeRecord(cereal::XMLOutputArchive& ar, const dataGUI& keyframe, int version) {
    visitStoredValues(keyframe, version, ValueWriter{ar});
}

void readKeyframeRecord(cereal::XMLInputArchive& ar, dataGUI& keyframe, int version) {
    // The expectation is built before reading, for example "a version-1 keyframe holds 110".
    ValueReader read(ar, "a version-" + std::to_string(version) + " keyframe holds " +
                             std::to_string(storedValueCount(version)));
    visitStoredValues(keyframe, version, read);
}

void loadTimelineFile(const std::string& path, Scene& scene, std::vector<dataGUI>& keyframes,
                      DefaultKeyframes& defaults, dataGUI& current) {
    // Cleared first; on a throw the list keeps the keyframes read so far, the last one possibly
    // partly read, and scene keeps what the header gave.
    keyframes.clear();

    std::string text;
    kit::fs::ReadFailure failure;
    if (!kit::fs::readRegularFile(path, text, failure)) {
        // Only a timeline that is not there starts from the defaults: one that is there but
        // cannot be read must not be replaced by them, nor later saved over.
        if (!failure.missing())
            throw TimelineFileError("cannot read the timeline file \"" + path + "\": " + failure.reason);
        KIT_LOG_I("no timeline file \"" << path << "\": the track starts from the 2 default keyframes");
        // Only on this path are defaults[0] and defaults[1] themselves changed, their starts set
        // to 0 and 10 s before being copied; current is left as it was.
        scene.keyframeCount = 2;
        defaults[0].startTime = 0.0f;
        defaults[1].startTime = 10.0f;
        keyframes.push_back(defaults[0]);
        keyframes.push_back(defaults[1]);
        return;
    }

    // Names the part being read for the error message; it moves from the document to the header to
    // each keyframe.
    std::string element = "the document";
    try {
        if (xmlNestingDepth(text) > kMaxElementDepth)
            throw TimelineFileError("elements nest deeper than " + std::to_string(kMaxElementDepth) +
                                    " levels");
        // The archive only says that the text did not parse, and guesses why.
        const std::string fault = xmlSyntaxFault(text);
        if (!fault.empty()) {
            element.clear(); // the fault names its own place
            throw TimelineFileError(fault);
        }
        std::istringstream in(std::move(text));
        // The text parses, so the archive can only miss its root element; its own message guesses.
        std::unique_ptr<cereal::XMLInputArchive> archive;
        try {
            archive = std::make_unique<cereal::XMLInputArchive>(in);
        } catch (const cereal::Exception&) {
            throw TimelineFileError("it has no root element named \"cereal\"");
        }
        cereal::XMLInputArchive& ar = *archive;
        element = "the header";
        if (ar.getNodeName() == nullptr)
            throw TimelineFileError("the root element is empty");
        // From here scene.version decides which values each keyframe element holds.
        ar(HeaderIn{scene});
        // A negative count loads nothing; keep the count equal to the list's length.
        if (scene.keyframeCount < 0)
            scene.keyframeCount = 0;

        for (int k = 0; k < scene.keyframeCount; ++k) {
            element = "keyframe " + std::to_string(k);
            // Each keyframe starts as a copy of defaults[0], so values an older version lacks,
            // such as object colour before version 4, take defaults[0]'s.
            keyframes.push_back(defaults[0]);
            // Checked before reading, so a file with too few keyframes fails here with a count
            // rather than inside the keyframe.
            if (ar.getNodeName() == nullptr)
                throw TimelineFileError("the header counts " + std::to_string(scene.keyframeCount) +
                                        " keyframes but the file holds " + std::to_string(k));
            ar(KeyframeIn{keyframes.back(), scene.version});
        }
    } catch (const std::exception& e) {
        throw TimelineFileError("timeline file \"" + path +
                                "\" is malformed: " + (element.empty() ? "" : element + ": ") + e.what());
    }

    // current changes only when the file gave at least one keyframe; a header count of 0 leaves
    // it.
    if (!keyframes.empty())
        current = keyframes.front();
    KIT_LOG_I("timeline \"" << path << "\": " << keyframes.size()
                            << (keyframes.size() == 1 ? " keyframe" : " keyframes"));
}

std::string timelineDocument(const Scene& scene, const std::vector<dataGUI>& keyframes) {
    // A copy, so the caller's scene keeps its values; only the written header is adjusted.
    Scene header = scene;
    header.version = kTimelineVersion;
    // Clamped to 0..size: a count of 5 with 3 keyframes writes 3, and a negative count writes
    // none.
    header.keyframeCount = std::min(std::max(scene.keyframeCount, 0), static_cast<int>(keyframes.size()));
    std::ostringstream text;
    {
        cereal::XMLOutputArchive ar(text, cereal::XMLOutputArchive::Options(17, true, false));
        ar(HeaderOut{header});
        for (int k = 0; k < header.keyframeCount; ++k)
            ar(KeyframeOut{keyframes[k], header.version});
    } // the archive prints the document when it closes
    // A failed stream gives an empty string, which saveTimelineFile reports as out of memory.
    return text ? text.str() : std::string();
}

bool saveTimelineFile(const std::string& path, Scene& scene, const std::vector<dataGUI>& keyframes,
                      std::string* failure) {
    // Set on the caller's scene even when the save then fails.
    scene.version = kTimelineVersion;
    std::string cause;
    std::string document;
    // A count beyond the list is refused here rather than clamped as timelineDocument would, so no
    // file is written.
    if (scene.keyframeCount > static_cast<int>(keyframes.size())) {
        cause = "the header counts " + std::to_string(scene.keyframeCount) + " keyframes but the timeline holds " +
                std::to_string(keyframes.size());
    } else {
        // cause is the only record of failure: cleared on success, and given a text when
        // replaceFileAtomically fails without one.
        document = timelineDocument(scene, keyframes);
        if (document.empty())
            cause = "out of memory";
        else if (replaceFileAtomically(path, document, cause))
            cause.clear();
        else if (cause.empty())
            cause = "unknown error";
    }
    if (cause.empty()) {
        KIT_LOG_I("saved the timeline file \"" << path << "\": " << scene.keyframeCount << " keyframes");
        return true;
    }
    const std::string text = "cannot save the timeline file \"" + path + "\": " + cause;
    KIT_LOG_E(text);
    // failure may be null; the message is logged either way.
    if (failure)
        *failure = text;
    return false;
}

} // namespace bl
