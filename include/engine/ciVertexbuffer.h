// Vertex buffers: one typed per-vertex array of a mesh and its device buffer.
// A CIVertexbuffer owns its back-end object; the template owns its element array.
#pragma once

#include <type_traits>

#include "ciArray.h"
#include "ciBase.h"
#include "ciColorChannels.h"
#include "ciPoint.h"
#include "ciString.h"
#include "ciVertex.h"

namespace core {

class CIVertexbuffer;

// Component type of a buffer's elements.
typedef int CIDataType;
enum {
    CIDataTypeNotSet = 0,   // detected from the element type
    CIDataTypeByte = 1,
    CIDataTypeUnsignedByte = 2,
    CIDataTypeShort = 3,
    CIDataTypeUnsignedShort = 4,
    CIDataTypeInt = 5,
    CIDataTypeUnsignedInt = 6,
    CIDataTypeFloat = 7,
    CIDataTypeDouble = 8
};

// Back-end state of one vertex buffer, made by the current renderer.
class CIVertexbufferObject : public CIBase {
public:
    explicit CIVertexbufferObject(CIVertexbuffer* owner) : owner(owner) {}
    // Virtual: the owning buffer deletes it through this interface.
    virtual ~CIVertexbufferObject() {}
    CIVertexbufferObject(const CIVertexbufferObject&) = delete;
    CIVertexbufferObject& operator=(const CIVertexbufferObject&) = delete;

    virtual void createBuffer() = 0;
    virtual void updateBuffer(bool sizeChanged) = 0;
    virtual void deleteBuffer() = 0;
    virtual void bind(int unit) = 0;
    virtual void unbind(int unit) = 0;

    CIVertexbuffer* getOwner() const { return owner; }

protected:
    CIVertexbuffer* owner;   // not owned: the buffer owns this object
};

class CIVertexbuffer : public CIBase {
public:
    enum Type : int {
        Positions = 0,
        TextureCoordinates = 1,
        Normals = 2,
        Colors = 3,
        Indices = 4,
        Tangents = 5,          // shader attribute "tangents"
        NamedAttribute = 6     // shader attribute named like the buffer
    };
    enum UpdateMode : int {
        StreamDraw = 0,
        StreamRead = 1,
        StreamCopy = 2,
        StaticDraw = 3,
        StaticRead = 4,
        StaticCopy = 5,
        DynamicDraw = 6,
        DynamicRead = 7,
        DynamicCopy = 8,
        ClientMemory = 9       // no device buffer: drawn from the element array
    };

    // A renderer must be current: both constructors ask it for the back-end object.
    CIVertexbuffer(Type type, UpdateMode mode);
    CIVertexbuffer(const String& name, CIDataType dataType, int components);
    virtual ~CIVertexbuffer();
    CIVertexbuffer(const CIVertexbuffer&) = delete;
    CIVertexbuffer& operator=(const CIVertexbuffer&) = delete;

    virtual const void* getElementArray() const = 0;
    virtual int getElementCount() const = 0;
    virtual int getElementSize() const = 0;

    void createBuffer();
    // Tells the object whether the count changed since the last upload.
    void updateBuffer();
    void deleteBuffer();
    void bind(int unit = 0);
    void unbind(int unit = 0);

    CIVertexbufferObject* getBuffer() const { return object; }
    Type getType() const { return type; }
    int getLastElementCount() const { return lastElementCount; }
    void setNumComponents(int n) { components = n; }
    int getNumComponents() const { return components; }
    void setUpdateMode(UpdateMode mode) { updateMode = mode; }
    UpdateMode getUpdateMode() const { return updateMode; }
    void setDataType(CIDataType t) { dataType = t; }
    CIDataType getDataType() const { return dataType; }

protected:
    Type type;
    CIDataType dataType;
    int lastElementCount;   // -1: never uploaded
    int components;
    UpdateMode updateMode;
    CIVertexbufferObject* object;   // owned
};

template <class T>
class CIVertexbufferTemplate : public CIVertexbuffer {
public:
    CIVertexbufferTemplate(Type type, UpdateMode mode) : CIVertexbuffer(type, mode) {
        findDataType();
    }
    CIVertexbufferTemplate(const String& name, CIDataType dataType, int components)
        : CIVertexbuffer(name, dataType, components) {
        if (dataType == CIDataTypeNotSet) findDataType();
    }

    const void* getElementArray() const override { return elements.data(); }
    int getElementCount() const override { return elements.count(); }
    int getElementSize() const override { return (int)sizeof(T); }

    CIArray<T>& getElements() { return elements; }
    const CIArray<T>& getElements() const { return elements; }

private:
    void findDataType() {
        if (std::is_same<T, signed char>::value) dataType = CIDataTypeByte;
        else if (std::is_same<T, unsigned char>::value) dataType = CIDataTypeUnsignedByte;
        else if (std::is_same<T, short>::value) dataType = CIDataTypeShort;
        else if (std::is_same<T, unsigned short>::value) dataType = CIDataTypeUnsignedShort;
        else if (std::is_same<T, int>::value) dataType = CIDataTypeInt;
        else if (std::is_same<T, unsigned int>::value) dataType = CIDataTypeUnsignedInt;
        else if (std::is_same<T, float>::value) dataType = CIDataTypeFloat;
        else if (std::is_same<T, double>::value) dataType = CIDataTypeDouble;
        else {
            dataType = CIDataTypeFloat;
            if (std::is_same<T, CIVertex<float> >::value) components = 3;
            else if (std::is_same<T, CIColorChannels4f>::value) components = 4;
            else components = 2;
        }
    }

    CIArray<T> elements;
};

}  // namespace core
