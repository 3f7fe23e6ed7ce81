// Script serial buffers: allocation, typed access at the cursor, copies, handles and the "vb" record.
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Handles start far from the small numbers a script might assign by mistake.
constexpr uint32_t FIRST_HANDLE = 0x53420001;

std::unordered_map<int32_t, const km::csb*>& handleTable()
{
    static std::unordered_map<int32_t, const km::csb*> table;
    return table;
}

uint32_t nextHandle = FIRST_HANDLE;

} // namespace

CScriptSerialBufferHandle::CScriptSerialBufferHandle(const km::csb& buffer)
{
    do {
        m_handle = static_cast<int32_t>(nextHandle++);
    } while (m_handle == 0 || handleTable().count(m_handle));
    handleTable()[m_handle] = &buffer;
}

CScriptSerialBufferHandle::~CScriptSerialBufferHandle()
{
    handleTable().erase(m_handle);
}

const km::csb* CScriptSerialBufferHandle::find(int32_t handle)
{
    auto it = handleTable().find(handle);
    return it == handleTable().end() ? nullptr : it->second;
}

CScriptValue* CScriptSerialBuffer::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptSerialBuffer;
}

CScriptSerialBuffer::~CScriptSerialBuffer() = default;

int32_t CScriptSerialBuffer::getValue() const
{
    return m_buffer ? 1 : 0;
}

bool CScriptSerialBuffer::setValue(int32_t value)
{
    if (value == 0) {
        drop();
        return true;
    }
    const km::csb* other = CScriptSerialBufferHandle::find(value);
    if (!other) {
        ScriptRaiseError("serialbuffer; %d is not the handle of a buffer...", value);
        return false;
    }
    copyFrom(*other);
    return true;
}

bool CScriptSerialBuffer::assignFrom(CScriptValue* source)
{
    CScriptValue* designated = ScriptDesignatedValue(source);
    if (auto* other = dynamic_cast<CScriptSerialBuffer*>(designated)) {
        if (other == this)
            return true;
        if (!other->m_buffer) {
            drop();
            return true;
        }
        copyFrom(*other->m_buffer);
        return true;
    }
    if (!designated || designated->isString()) {
        ScriptRaiseError("serialbuffer; only a serialbuffer or a buffer handle can be assigned...");
        return false;
    }
    return setValue(designated->getValue());
}

void CScriptSerialBuffer::drop()
{
    m_buffer.reset();
}

bool CScriptSerialBuffer::alloc(int32_t n)
{
    drop();
    if (n < 0) {
        ScriptRaiseError("serialbuffer.alloc; negative size %d...", n);
        return false;
    }
    auto buffer = std::make_unique<km::csb>(n);
    if (!buffer->getBuffer()) {
        ScriptRaiseError("serialbuffer.alloc; no memory for %d bytes...", n);
        return false;
    }
    m_buffer = std::move(buffer);
    return true;
}

void CScriptSerialBuffer::copyFrom(const km::csb& other)
{
    const int32_t capacity = other.getCapacity();
    auto buffer = std::make_unique<km::csb>();
    buffer->reinit(capacity, capacity, capacity);
    if (capacity > 0 && other.getBuffer())
        std::memcpy(buffer->getBuffer(), other.getBuffer(), static_cast<size_t>(capacity));
    buffer->rewind();
    m_buffer = std::move(buffer);
}

bool CScriptSerialBuffer::seek(int32_t pos)
{
    return m_buffer && m_buffer->setPos(pos);
}

int32_t CScriptSerialBuffer::length() const
{
    return m_buffer ? m_buffer->getPos() : 0;
}

void CScriptSerialBuffer::writeLong(int32_t value)
{
    if (m_buffer)
        m_buffer->writeLong(value);
}

void CScriptSerialBuffer::writeShort(int16_t value)
{
    if (m_buffer)
        m_buffer->writeShort(value);
}

void CScriptSerialBuffer::writeByte(int8_t value)
{
    if (m_buffer)
        m_buffer->writeChar(value);
}

bool CScriptSerialBuffer::writeString(const char* text, int32_t len)
{
    if (!m_buffer)
        return false;
    if (len < 1) {
        ScriptRaiseError("serialbuffer.wString; length %d, at least 1 expected...", len);
        return false;
    }
    const size_t textLength = text ? strnlen(text, static_cast<size_t>(len)) : 0;
    m_buffer->writeBlock(text, static_cast<int32_t>(textLength));
    for (int32_t i = static_cast<int32_t>(textLength); i < len; ++i)
        m_buffer->writeChar(0);
    return true;
}

bool CScriptSerialBuffer::readLong(int32_t& value)
{
    value = 0;
    return m_buffer && m_buffer->readLong(value);
}

bool CScriptSerialBuffer::readShort(int16_t& value)
{
    value = 0;
    return m_buffer && m_buffer->readShort(value);
}

bool CScriptSerialBuffer::readByte(uint8_t& value)
{
    value = 0;
    return m_buffer && m_buffer->readUChar(value);
}

bool CScriptSerialBuffer::readString(int32_t len, km::_string& text)
{
    if (!m_buffer)
        return false;
    if (len < 1 || len > MAX_TEXT_READ) {
        ScriptRaiseError("serialbuffer.rString; length %d, 1 to %d expected...", len, MAX_TEXT_READ);
        return false;
    }
    std::vector<char> block(static_cast<size_t>(len));
    if (!m_buffer->readBlock(block.data(), len))
        return false;
    block[static_cast<size_t>(len) - 1] = '\0';
    text.assign(block.data());
    return true;
}

bool CScriptSerialBuffer::save(km::_datastream& stream) const
{
    stream.writeString("vb");
    if (!m_buffer) {
        stream.writeLong(0);
    } else {
        const int32_t capacity = m_buffer->getCapacity();
        const int32_t written = m_buffer->getPos() < capacity ? m_buffer->getPos() : capacity;
        stream.writeLong(capacity);
        stream.writeLong(written);
        stream.writeLong(m_buffer->getGrowStep());
        stream.writeUChar(m_buffer->isReadOnly() ? 1 : 0);
        stream.writeBlock(m_buffer->getBuffer(), written);
    }
    stream.writeString("/vb");
    return true;
}

bool CScriptSerialBuffer::load(km::_datastream& stream)
{
    drop();
    int32_t capacity = 0;
    if (!stream.checkMark("vb") || !stream.readLong(capacity))
        return false;
    std::unique_ptr<km::csb> buffer;
    if (capacity != 0) {
        int32_t written = 0;
        int32_t growStep = 0;
        uint8_t readOnly = 0;
        if (!stream.readLong(written) || !stream.readLong(growStep) || !stream.readUChar(readOnly))
            return false;
        const int64_t left = static_cast<int64_t>(stream.getCapacity()) - stream.getPos();
        if (capacity < 0 || written < 0 || written > capacity || written > left || growStep < 0) {
            ScriptRaiseError("serialbuffer::load; capacity %d, written %d, growth %d do not fit the %lld "
                             "bytes left...",
                             capacity, written, growStep, static_cast<long long>(left));
            return false;
        }
        // The loaded buffer is always writable: it is the script's own copy.
        buffer = std::make_unique<km::csb>();
        buffer->reinit(written, capacity, growStep);
        if (!buffer->getBuffer()) {
            ScriptRaiseError("serialbuffer::load; no memory for %d bytes...", capacity);
            return false;
        }
        if (!stream.readBlock(buffer->getBuffer(), written))
            return false;
    }
    if (!stream.checkMark("/vb"))
        return false;
    m_buffer = std::move(buffer);
    return true;
}

namespace {

// The value with its buffer; null when there is none (then nothing runs and no result is set).
CScriptSerialBuffer* withBuffer(CScriptValue* object)
{
    auto* sb = dynamic_cast<CScriptSerialBuffer*>(object);
    return sb && sb->getBuffer() ? sb : nullptr;
}

bool memberAlloc(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(sByte)", {"*"}, answer))
        return answer;
    if (auto* sb = dynamic_cast<CScriptSerialBuffer*>(object))
        sb->alloc(ScriptArgLong(line, 0));
    return true;
}

bool memberSeek(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(sBytePos)", {"*"}, answer))
        return answer;
    if (CScriptSerialBuffer* sb = withBuffer(object))
        sb->seek(ScriptArgLong(line, 0));
    return true;
}

bool memberLength(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptSerialBuffer* sb = withBuffer(object);
    line->setResultLong(sb ? sb->length() : 0);
    return true;
}

bool memberWLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(lValue)", {"*"}, answer))
        return answer;
    if (CScriptSerialBuffer* sb = withBuffer(object))
        sb->writeLong(ScriptArgLong(line, 0));
    return true;
}

bool memberWShort(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(sValue)", {"*"}, answer))
        return answer;
    if (CScriptSerialBuffer* sb = withBuffer(object))
        sb->writeShort(static_cast<int16_t>(ScriptArgLong(line, 0)));
    return true;
}

bool memberWByte(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(lValue)", {"*"}, answer))
        return answer;
    if (CScriptSerialBuffer* sb = withBuffer(object))
        sb->writeByte(static_cast<int8_t>(ScriptArgLong(line, 0)));
    return true;
}

bool memberWString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(str,lLen)", {"*,*"}, answer))
        return answer;
    if (CScriptSerialBuffer* sb = withBuffer(object))
        sb->writeString(ScriptArgText(line, 0), ScriptArgLong(line, 1));
    return true;
}

bool memberRLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    int32_t value = 0;
    if (CScriptSerialBuffer* sb = withBuffer(object)) {
        sb->readLong(value);
        line->setResultLong(value);
    }
    return true;
}

bool memberRShort(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    int16_t value = 0;
    if (CScriptSerialBuffer* sb = withBuffer(object)) {
        sb->readShort(value);
        line->setResultLong(value);
    }
    return true;
}

bool memberRByte(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    uint8_t value = 0;
    if (CScriptSerialBuffer* sb = withBuffer(object)) {
        sb->readByte(value);
        line->setResultLong(value);
    }
    return true;
}

bool memberRString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(str&,lLen)", {"string&,*"}, answer))
        return answer;
    km::_string text;
    CScriptSerialBuffer* sb = withBuffer(object);
    CScriptValue* target = ScriptArgVariable(line, 0);
    if (sb && sb->readString(ScriptArgLong(line, 1), text) && target)
        target->setText(text.getText());
    return true;
}

} // namespace

bool CScriptSerialBuffer::registerMembers(CScriptFunctionTable& functions)
{
    CScriptSerialBuffer prototype;
    return ScriptAddMembers(functions, prototype,
                            {{"alloc", memberAlloc},
                             {"seek", memberSeek},
                             {"length", memberLength},
                             {"wLong", memberWLong},
                             {"wShort", memberWShort},
                             {"wByte", memberWByte},
                             {"wString", memberWString},
                             {"rLong", memberRLong},
                             {"rShort", memberRShort},
                             {"rByte", memberRByte},
                             {"rString", memberRString}});
}
