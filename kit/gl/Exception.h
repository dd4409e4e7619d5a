#pragma once
// The kit's exception family: everything the kit throws on purpose derives from kit::Exception.
#include <stdexcept>
#include <string>

namespace kit {

class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace kit

namespace kit::gl {

class Exception : public kit::Exception {
  public:
    using kit::Exception::Exception;
};

// Shader compile and link failures; the text carries the driver's log.
class GlslProgExc : public Exception {
  public:
    using Exception::Exception;
};
class GlslProgCompileExc : public GlslProgExc {
  public:
    using GlslProgExc::GlslProgExc;
};
class GlslProgLinkExc : public GlslProgExc {
  public:
    using GlslProgExc::GlslProgExc;
};

// A texture that cannot be made from the data given (unsupported colour model, wrong size).
class TextureDataExc : public Exception {
  public:
    using Exception::Exception;
};

// A frame buffer whose format is invalid or that the driver reports incomplete.
class FboExceptionInvalidSpecification : public Exception {
  public:
    using Exception::Exception;
};

} // namespace kit::gl
