// DPX (SMPTE 268M) and Kodak Cineon 4.5 film-scan formats: headers as stored (byte order
// corrected), the packed-sample word reader, and readers that reduce every sample to
// 8 bits in an unsigned-byte main channel. Registered under "dpx" and "cin"; cannot write.
#pragma once

#include "ciBitmapIO.h"

#include <cstddef>
#include <cstdint>

namespace core {

// The DPX header after the 4-byte magic number (file offsets 4 to 2047), field for field.
struct CIDPXHeader {
    struct GenericImageData {          // file information
        uint32_t imageDataOffset;
        char     version[8];
        uint32_t fileSize;
        uint32_t dittoKey;
        uint32_t genericHeaderSize;
        uint32_t industryHeaderSize;
        uint32_t userDataSize;
        char     fileName[100];
        char     creationTime[24];
        char     creator[100];
        char     project[200];
        char     copyright[200];
        uint32_t encryptionKey;
        char     reserved[104];
        void swap();
    };
    struct ImageElement {
        uint32_t dataSign;
        uint32_t referenceLowDataCode;
        float    referenceLowQuantity;
        uint32_t referenceHighDataCode;
        float    referenceHighQuantity;
        uint8_t  descriptor;
        uint8_t  transfer;
        uint8_t  colorimetric;
        uint8_t  bitSize;
        uint16_t packing;
        uint16_t encoding;
        uint32_t dataOffset;
        uint32_t endOfLinePadding;
        uint32_t endOfImagePadding;
        char     description[32];
        void swap();
    };
    struct ImageInformation {
        uint16_t     orientation;
        uint16_t     elementCount;
        uint32_t     pixelsPerLine;
        uint32_t     linesPerElement;
        ImageElement element[8];
        char         reserved[52];
        void swap();
    };
    struct ImageOrientationInformation {
        uint32_t xOffset;
        uint32_t yOffset;
        float    xCenter;
        float    yCenter;
        uint32_t xOriginalSize;
        uint32_t yOriginalSize;
        char     fileName[100];
        char     creationTime[24];
        char     inputDevice[32];
        char     inputSerial[32];
        uint16_t border[4];
        uint32_t pixelAspect[2];
        char     reserved[28];
        void swap();
    };
    struct FilmInformation {
        char     filmManufacturer[2];
        char     filmType[2];
        char     offset[2];
        char     prefix[6];
        char     count[4];
        char     format[32];
        uint32_t framePosition;
        uint32_t sequenceLength;
        uint32_t heldCount;
        float    frameRate;
        float    shutterAngle;
        char     frameId[32];
        char     slateInfo[100];
        char     reserved[56];
        void swap();
    };
    struct TelevisionInformation {
        uint32_t timeCode;
        uint32_t userBits;
        uint8_t  interlace;
        uint8_t  fieldNumber;
        uint8_t  videoSignal;
        uint8_t  padding;
        float    horizontalSampleRate;
        float    verticalSampleRate;
        float    frameRate;
        float    timeOffset;
        float    gamma;
        float    blackLevel;
        float    blackGain;
        float    breakPoint;
        float    whiteLevel;
        float    integrationTimes;
        char     reserved[76];
        void swap();
    };

    GenericImageData            file;
    ImageInformation            image;
    ImageOrientationInformation orientation;
    FilmInformation             film;
    TelevisionInformation       television;

    // Byte-reverses every integer field (text and floating-point fields stay as stored).
    void swap();

    // 1 Agfa, 2 Kodak, 3 Fuji (by the film manufacturer code), 0 anything else.
    int getFilmManufacturer() const;
    // "Agfa", "Kodak", "Fuji" or "Unknown".
    String getFilmManufacturerName() const;
    // The film stock for the manufacturer and the film type code, or "Unknown".
    String getFilmType() const;
};

// The Cineon header after the 4-byte magic number (file offsets 4 to 2047), in record order.
struct CICineonHeader {
    struct FileInfo {
        uint32_t imageDataOffset;
        uint32_t genericHeaderLength;
        uint32_t industryHeaderLength;
        uint32_t userDataLength;
        uint32_t fileSize;
        char     version[8];
        char     fileName[100];
        char     creationDate[12];
        char     creationTime[12];
        char     reserved[36];
    };
    struct ChannelInfo {
        uint8_t  designator[2];
        uint8_t  bitsPerPixel;
        uint8_t  unused;
        uint32_t pixelsPerLine;
        uint32_t linesPerImage;
        float    minDataValue;
        float    minQuantity;
        float    maxDataValue;
        float    maxQuantity;
    };
    struct ImageInfo {
        uint8_t     orientation;
        uint8_t     channelCount;
        uint8_t     unused[2];
        ChannelInfo channel[8];
        float       whitePoint[2];
        float       redPrimary[2];
        float       greenPrimary[2];
        float       bluePrimary[2];
        char        label[200];
        char        reserved[28];
    };
    struct DataFormat {
        uint8_t  interleave;
        uint8_t  packing;
        uint8_t  dataSigned;
        uint8_t  sense;
        uint32_t linePadding;
        uint32_t channelPadding;
        char     reserved[20];
    };
    struct Origination {
        int32_t xOffset;
        int32_t yOffset;
        char    fileName[100];
        char    creationDate[12];
        char    creationTime[12];
        char    inputDevice[64];
        char    modelNumber[32];
        char    serialNumber[32];
        float   xPitch;
        float   yPitch;
        float   gamma;
        char    reserved[40];
    };
    struct FrameInfo {                 // film information
        uint8_t  filmManufacturer;
        uint8_t  filmType;
        uint8_t  offset;
        uint8_t  unused;
        uint32_t prefix;
        uint32_t count;
        char     format[32];
        uint32_t framePosition;
        float    frameRate;
        char     frameId[32];
        char     slateInfo[200];
        char     reserved[740];
    };

    FileInfo    file;
    ImageInfo   image;
    DataFormat  format;
    Origination origination;
    FrameInfo   frame;

    // Byte-reverses the integer fields the reader uses: the file information, the sizes of
    // every channel, the paddings and the origination offsets.
    void swap();
};

class CIDpxIO : public CIBitmapIO {
public:
    bool canWrite() override { return false; }
    bool canRead() override { return true; }
    // Film scans are not written: false, the file system is not touched.
    bool write(CIBitmap* bitmap, String path) override;
    // Element 0 of the file into the main channel (added when the bitmap has none: one, three
    // or four byte components). An existing main channel must be an unsigned-byte channel of
    // that many components. A file whose header, layout, bit size, size, data offset or
    // pixel data do not hold is refused with one log line before the bitmap is touched.
    bool read(CIBitmap* bitmap, String path) override;
    // The header of the file, byte order corrected; all zero when the file cannot be read,
    // its magic number is wrong or the header is cut short.
    CIDPXHeader readHeader(String path);

    // The same from a DPX file held in memory.
    static bool readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size);

    // The next sample of a packed stream of 32-bit words, reduced to its top 8 bits.
    // current and next point at the current and following words, bitPosition is the bit
    // position in the current word; each word is byte-reversed once, when it becomes the
    // next word, while swap is set. With swap set, 8-bit, 16-bit and filled 12-bit samples
    // are taken from the reversed word's mirrored positions (so they come in file order in
    // both byte orders). Bit sizes other than 8, 10, 12 and 16 give 0 and do not move.
    static unsigned char getNextElement(int& bitSize, bool& packed, unsigned int** current, unsigned int** next,
                                        unsigned int& bitPosition, bool& swap);
    // Bit position 0, current = next, next one word on (byte-reversed when swap is set).
    static void skipToNextElement(unsigned int** current, unsigned int** next, unsigned int& bitPosition,
                                  bool& swap);
};

class CICineonIO : public CIDpxIO {
public:
    bool canWrite() override { return false; }
    bool canRead() override { return true; }
    bool write(CIBitmap* bitmap, String path) override;
    // Version 4.5, pixel-interleaved files of 1, 3 or 4 channels; the rest as for DPX.
    bool read(CIBitmap* bitmap, String path) override;
    // All zero when the file cannot be read, its magic number is wrong or the header is cut short.
    CICineonHeader readHeader(String path);

    static bool readFromMemory(CIBitmap* bitmap, const unsigned char* data, size_t size);
};

}  // namespace core
