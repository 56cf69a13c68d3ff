#include "terminal/error.h"

namespace terminal {

const char* error_name(Error error) {
  switch (error) {
    case Error::OutOfMemory: return "OutOfMemory";
    case Error::OutOfSpace: return "OutOfSpace";
    case Error::NeedsRehash: return "NeedsRehash";
    case Error::InvalidValue: return "InvalidValue";
    case Error::StyleSetOutOfMemory: return "StyleSetOutOfMemory";
    case Error::StyleSetNeedsRehash: return "StyleSetNeedsRehash";
    case Error::GraphemeAllocOutOfMemory: return "GraphemeAllocOutOfMemory";
    case Error::GraphemeMapOutOfMemory: return "GraphemeMapOutOfMemory";
    case Error::HyperlinkMapOutOfMemory: return "HyperlinkMapOutOfMemory";
    case Error::HyperlinkSetOutOfMemory: return "HyperlinkSetOutOfMemory";
    case Error::HyperlinkSetNeedsRehash: return "HyperlinkSetNeedsRehash";
    case Error::StringAllocOutOfMemory: return "StringAllocOutOfMemory";
    case Error::EndOfStream: return "EndOfStream";
    case Error::BadPathName: return "BadPathName";
    case Error::NameTooLong: return "NameTooLong";
    case Error::FileLocksUnsupported: return "FileLocksUnsupported";
    case Error::IsDir: return "IsDir";
    case Error::NotDir: return "NotDir";
    case Error::NotRegularFile: return "NotRegularFile";
    case Error::FileTooBig: return "FileTooBig";
    case Error::SymLinkLoop: return "SymLinkLoop";
    case Error::PermissionDenied: return "PermissionDenied";
    case Error::AccessDenied: return "AccessDenied";
    case Error::FileNotFound: return "FileNotFound";
    case Error::SystemResources: return "SystemResources";
    case Error::InputOutput: return "InputOutput";
    case Error::NotOpenForReading: return "NotOpenForReading";
    case Error::WouldBlock: return "WouldBlock";
    case Error::ConnectionResetByPeer: return "ConnectionResetByPeer";
    case Error::SocketUnconnected: return "SocketUnconnected";
    case Error::Unseekable: return "Unseekable";
    case Error::Unexpected: return "Unexpected";
    case Error::InvalidCharacter: return "InvalidCharacter";
    case Error::Overflow: return "Overflow";
    case Error::InvalidFormat: return "InvalidFormat";
    case Error::InvalidData: return "InvalidData";
  }
  return "Unexpected";
}

}  // namespace terminal
