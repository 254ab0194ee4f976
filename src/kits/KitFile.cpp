#include "kits/KitFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "base/Text.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

constexpr const char* kInvalidStreamFormat = "Invalid stream format";
constexpr const char* kInvalidPropertyValue = "Invalid property value";
constexpr const char* kPropertyDoesNotExist = "Property does not exist";
constexpr const char* kInvalidPropertyPath = "Invalid property path";

// More entries than any kit uses: a kit plays entries 1 to 16 and keeps entry 0. Each entry
// takes about a hundred bytes in memory for as few as two in the file, so without a bound a
// file of empty records would take fifty times its size.
constexpr int kMaxKitEntries = 65536;
// Raised past kMaxKitEntries, outside the reader's chain of property errors, to be reported
// with the file's name.
struct TooManyEntries {};

constexpr const char* kHolderClass = "TWaveCollectionComponent";
constexpr const char* kEntryClass = "TWaveCollectionItem";

// The resource header before the object image: a marker byte, the resource type, the resource
// name ended by a zero byte, the memory flags and the 32-bit length of the image that follows.
namespace resource {
constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint16_t kType = 10;  // RCDATA
constexpr std::size_t kTypeAt = 1;
constexpr const char* kName = "DELPHIXWAVECOLLECTION";
constexpr std::size_t kNameAt = 3;
constexpr std::uint16_t kFlags = 0x1030;
// After the name: its zero byte, the flags and the image length.
constexpr std::size_t kBytesAfterName = 1 + 2 + 4;
// A reader looks for the end of the name within this many bytes of the start.
constexpr std::size_t kNameSearch = 79;
}  // namespace resource

// The object image's signature.
constexpr std::string_view kImageSignature = "TPF0";

// Value tags of the object image.
enum : std::uint8_t {
    kEndOfList = 0x00,
    kRecord = 0x01,
    kInt8 = 0x02,
    kInt16 = 0x03,
    kInt32 = 0x04,
    kString = 0x06,
    kBinary = 0x0A,
    kLongString = 0x0C,
    kNil = 0x0D,
    kCollection = 0x0E,
};

void putShortString(Bytes& out, std::string_view s) {
    out.push_back(std::uint8_t(s.size()));
    le::appendText(out, s);
}

// Reads forward through bytes held in memory. Every read checks what is left first, so a count
// taken from the file never drives an allocation or a read beyond the end.
class Cursor {
  public:
    explicit Cursor(ByteSpan bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}

    std::size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }

    ByteSpan take(std::uint64_t n) {
        if (n > remaining())
            throw Error(kStreamReadError);
        ByteSpan s = bytes_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }
    std::uint8_t peek() const {
        if (remaining() == 0)
            throw Error(kStreamReadError);
        return bytes_[pos_];
    }
    std::uint8_t byte() { return take(1)[0]; }
    std::uint32_t u32() { return le::get32(take(4).data()); }
    std::string text(std::uint64_t n) {
        const ByteSpan s = take(n);
        return std::string(s.begin(), s.end());
    }
    std::string shortString() { return text(byte()); }

    // An integer value of any of the three widths; the tag must be one of them.
    std::int32_t integer() {
        switch (byte()) {
            case kInt8:
                return static_cast<std::int8_t>(byte());
            case kInt16:
                return static_cast<std::int16_t>(le::get16(take(2).data()));
            case kInt32:
                return static_cast<std::int32_t>(u32());
            default:
                throw Error(kInvalidPropertyValue);
        }
    }

  private:
    ByteSpan bytes_;
    std::size_t pos_;
};

std::vector<std::string_view> splitPath(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Runs one property read; an error inside it comes out as "Error reading Class.Name: message".
template <class Fn>
void wrapProperty(const char* className, const std::string& propertyName, Fn&& read) {
    try {
        read();
    } catch (const Error& e) {
        throw Error(std::string("Error reading ") + className + "." + propertyName + ": " +
                    e.what());
    }
}

void readEntryProperty(Cursor& in, TWaveCollection& kit, TWaveCollectionItem& entry) {
    const std::string name = in.shortString();
    wrapProperty(kEntryClass, name, [&] {
        const auto parts = splitPath(name);
        if (sameText(parts[0], "Name")) {
            if (parts.size() > 1)
                throw Error(kInvalidPropertyPath);
            std::string value;
            switch (in.byte()) {
                case kString:
                    value = in.text(in.byte());
                    break;
                case kLongString:
                    value = in.text(in.u32());
                    break;
                default:
                    throw Error(kInvalidPropertyValue);
            }
            kit.SetEntryName(entry, std::move(value));
        } else if (sameText(parts[0], "Wave")) {
            if (parts.size() == 1) {
                // A bare wave property can only say "no wave".
                if (in.byte() != kNil)
                    throw Error(kInvalidPropertyValue);
                ClearWave(entry.Wave);
            } else if (parts.size() == 2 && sameText(parts[1], "WAVE")) {
                if (in.byte() != kBinary)
                    throw Error(kInvalidPropertyValue);
                const ByteSpan image = in.take(in.u32());
                ReadWaveImage(entry.Wave, image);
            } else {
                throw Error(kPropertyDoesNotExist);
            }
        } else {
            throw Error(kPropertyDoesNotExist);
        }
    });
}

void readList(Cursor& in, TWaveCollection& kit) {
    const std::uint8_t tag = in.byte();
    if (tag == kNil) {
        kit.ClearEntries();
        return;
    }
    if (tag != kCollection)
        throw Error(kInvalidPropertyValue);
    // A second list in one file replaces the first, as any repeated property does.
    kit.ClearEntries();
    for (;;) {
        std::uint8_t b = in.peek();
        if (b == kEndOfList)
            break;
        if (b == kInt8 || b == kInt16 || b == kInt32)
            in.integer();  // item index, not used
        if (in.byte() != kRecord)
            throw Error(kInvalidPropertyValue);
        if (kit.Count() >= kMaxKitEntries)
            throw TooManyEntries{};
        TWaveCollectionItem& entry = kit.AddEntry();
        while (in.peek() != kEndOfList)
            readEntryProperty(in, kit, entry);
        in.byte();
    }
    in.byte();
}

void readHolderProperty(Cursor& in, TWaveCollection& kit) {
    const std::string name = in.shortString();
    wrapProperty(kHolderClass, name, [&] {
        const auto parts = splitPath(name);
        const bool isInteger =
            sameText(parts[0], "Tag") || sameText(parts[0], "Left") || sameText(parts[0], "Top");
        if (parts.size() == 1 && sameText(parts[0], "List")) {
            readList(in, kit);
        } else if (parts.size() == 1 && isInteger) {
            in.integer();  // design-time values, nothing to keep
        } else if (isInteger) {
            throw Error(kInvalidPropertyPath);
        } else {
            throw Error(kPropertyDoesNotExist);
        }
    });
}

bool isIdentifier(std::string_view s) {
    auto letter = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (s.empty() || !letter(s[0]))
        return false;
    return std::all_of(s.begin() + 1, s.end(),
                       [&](unsigned char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

// ---- Kit files ----

std::vector<std::uint8_t> KitFileImage(const TWaveCollection& kit) {
    Bytes out;
    out.push_back(resource::kMarker);
    le::append16(out, resource::kType);
    le::appendText(out, resource::kName);
    out.push_back(0);
    le::append16(out, resource::kFlags);
    le::append32(out, 0);  // image length, filled in below
    const std::size_t imageStart = out.size();

    le::appendText(out, kImageSignature);
    putShortString(out, kHolderClass);
    putShortString(out, "");
    putShortString(out, "List");
    out.push_back(kCollection);
    for (int i = 0; i < kit.Count(); ++i) {
        const TWaveCollectionItem& entry = kit.EntryAt(i);
        out.push_back(kRecord);
        const std::string& name = entry.Name();
        if (!name.empty()) {
            putShortString(out, "Name");
            if (name.size() <= 255) {
                out.push_back(kString);
                out.push_back(std::uint8_t(name.size()));
            } else {
                if (name.size() > std::numeric_limits<std::uint32_t>::max())
                    throw Error(kStreamWriteError);
                out.push_back(kLongString);
                le::append32(out, std::uint32_t(name.size()));
            }
            le::appendText(out, name);
        }
        putShortString(out, "Wave.WAVE");
        out.push_back(kBinary);
        const Bytes image = WaveImage(entry.Wave);
        le::append32(out, std::uint32_t(image.size()));
        out.insert(out.end(), image.begin(), image.end());
        out.push_back(kEndOfList);
    }
    out.push_back(kEndOfList);  // the collection
    out.push_back(kEndOfList);  // the holder's properties
    out.push_back(kEndOfList);  // the holder's children

    const std::uint64_t length = out.size() - imageStart;
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw Error(kStreamWriteError);
    le::put32(&out[imageStart - 4], static_cast<std::uint32_t>(length));
    return out;
}

namespace {

void readKitImage(TWaveCollection& kit, std::span<const std::uint8_t> bytes) {
    kit.ClearEntries();

    // Only the marker and the type of the resource header are checked; the flags and the
    // length are passed over.
    if (bytes.size() < resource::kNameAt || bytes[0] != resource::kMarker ||
        le::get16(bytes.data() + resource::kTypeAt) != resource::kType)
        throw Error(kInvalidStreamFormat);
    const ByteSpan head = bytes.first(std::min(bytes.size(), resource::kNameSearch));
    const auto nameEnd = std::find(head.begin() + resource::kNameAt, head.end(), 0);
    if (nameEnd == head.end())
        throw Error(kInvalidStreamFormat);
    const std::size_t imageStart = std::size_t(nameEnd - head.begin()) + resource::kBytesAfterName;

    Cursor in(bytes, imageStart);
    if (in.remaining() < kImageSignature.size() ||
        std::memcmp(in.take(kImageSignature.size()).data(), kImageSignature.data(),
                    kImageSignature.size()) != 0)
        throw Error(kInvalidStreamFormat);

    const std::uint8_t prefix = in.peek();
    if (prefix >= 0xF0) {
        in.byte();
        if (prefix & 2)
            in.integer();  // position among the children, not used
    }
    in.shortString();  // the holder's class name: any class holds a kit
    const std::string holderName = in.shortString();
    if (!holderName.empty() && !isIdentifier(holderName))
        throw Error("''" + holderName + "'' is not a valid component name");

    while (in.peek() != kEndOfList)
        readHolderProperty(in, kit);
    in.byte();
    if (in.peek() != kEndOfList) {
        // A kit holder owns no components; name the class a child record asks for.
        const std::uint8_t childPrefix = in.peek();
        if (childPrefix >= 0xF0) {
            in.byte();
            if (childPrefix & 2)
                in.integer();
        }
        throw Error("Class " + in.shortString() + " not found");
    }
    in.byte();
}

}  // namespace

void ReadKitImage(TWaveCollection& kit, std::span<const std::uint8_t> bytes) {
    try {
        readKitImage(kit, bytes);
    } catch (const TooManyEntries&) {
        throw Error("The kit holds more than " + std::to_string(kMaxKitEntries) +
                    " entries, more than any kit can use");
    }
}

void ReadKitFile(TWaveCollection& kit, const std::filesystem::path& path) {
    const Bytes bytes = fs::readFile(path);
    try {
        readKitImage(kit, bytes);
    } catch (const TooManyEntries&) {
        throw Error("Kit file " + fs::textFromPath(path) + " holds more than " +
                    std::to_string(kMaxKitEntries) + " entries, more than any kit can use");
    } catch (const Error& e) {
        // The reader's message as it stands, then the file and what is wrong with it.
        const std::string_view message = e.what();
        throwFileError(message, fs::textFromPath(path),
                       message.ends_with(kStreamReadError) ? "The file ends before the kit does"
                                                           : "Not a kit file, or a damaged one");
    }
}

void WriteKitFile(const TWaveCollection& kit, const std::filesystem::path& path) {
    fs::writeFileAtomic(path, KitFileImage(kit));
}

}  // namespace valdorin::kits
