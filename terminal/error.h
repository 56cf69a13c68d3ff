#pragma once
// The one table of error codes the terminal library reports. Operations that can fail
// return `Result<T>`; running out of room in a page is answered by growing the page.
#include <cstdint>
#include "terminal/expected.h"

namespace terminal {

enum class Error : uint8_t {
  // Memory and capacity.
  OutOfMemory,
  OutOfSpace,
  NeedsRehash,
  InvalidValue,
  // Page containers, named by the container that ran out of room.
  StyleSetOutOfMemory,
  StyleSetNeedsRehash,
  GraphemeAllocOutOfMemory,
  GraphemeMapOutOfMemory,
  HyperlinkMapOutOfMemory,
  HyperlinkSetOutOfMemory,
  HyperlinkSetNeedsRehash,
  StringAllocOutOfMemory,
  // Platform layer: files, reads and seeks.
  EndOfStream,
  BadPathName,
  NameTooLong,
  FileLocksUnsupported,
  IsDir,
  NotDir,
  NotRegularFile,
  FileTooBig,
  SymLinkLoop,
  PermissionDenied,
  AccessDenied,
  FileNotFound,
  SystemResources,
  InputOutput,
  NotOpenForReading,
  WouldBlock,
  ConnectionResetByPeer,
  SocketUnconnected,
  Unseekable,
  Unexpected,
  // Protocol text: a character outside the grammar, a number outside its type, a command
  // whose parts do not form a known command, data that does not decode.
  InvalidCharacter,
  Overflow,
  InvalidFormat,
  InvalidData,
};

// The error's name as written in messages ("OutOfMemory").
const char* error_name(Error error);

template <class T>
using Result = Expected<T, Error>;

}  // namespace terminal
