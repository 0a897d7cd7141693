/*
 * Gives enum values and message types readable names, and holds the compile-time checks that tie
 * the index constants in the header to the order of Message. The enum functions are plain switches
 * that fall through to "?" for a value without a name. MessageName instead indexes a table laid
 * out in the order of the variant, so a new message type needs its entry at the same position in
 * both. The returned pointers refer to string literals: they stay valid for the whole run and must
 * not be freed.
 */
#include "net/protocol/Messages.h"

#include <iterator>

namespace net {

// The switch has no default, which lets a compiler that warns about unhandled enumerators point
// out a mode added without a name.
const char* RpcModeName(RpcMode mode) {
  switch (mode) {
    case RpcMode::All:
      return "all";
    case RpcMode::AllBuffered:
      return "all-buffered";
    case RpcMode::AllViaServer:
      return "all-via-server";
    case RpcMode::AllBufferedViaServer:
      return "all-buffered-via-server";
    case RpcMode::Count:
      break;
  }
  return "?";
}

// Count, here 10, and numbers beyond it cast to the enum end in "?". Decoder refuses such values,
// so a cause read from a Goodbye has a name here.
const char* DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::Timeout:
      return "time-out";
    case DisconnectCause::ClientLeft:
      return "client left";
    case DisconnectCause::ServerFull:
      return "server full";
    case DisconnectCause::VersionMismatch:
      return "version mismatch";
    case DisconnectCause::ProtocolAbuse:
      return "kicked for protocol abuse";
    case DisconnectCause::ShutDown:
      return "server shut down";
    case DisconnectCause::ConnectFailed:
      return "connect failed";
    case DisconnectCause::TooSlow:
      return "too slow";
    case DisconnectCause::ServerError:
      return "server error";
    case DisconnectCause::ShardLost:
      return "room server lost";
    case DisconnectCause::Count:
      break;
  }
  return "?";
}

// A new reason goes before Count in the enum and needs its own case here; without one it would be
// shown as "?".
const char* JoinErrorName(JoinError error) {
  switch (error) {
    case JoinError::NotFound:
      return "room not found";
    case JoinError::Full:
      return "room full";
    case JoinError::Closed:
      return "room closed";
    case JoinError::AlreadyExists:
      return "room already exists";
    case JoinError::NoMatch:
      return "no matching room";
    case JoinError::TooManyRooms:
      return "too many rooms";
    case JoinError::AlreadyInRoom:
      return "already in a room";
    case JoinError::RejoinRefused:
      return "rejoin refused";
    case JoinError::NotConnected:
      return "not connected";
    case JoinError::InvalidName:
      return "invalid room name";
    case JoinError::InvalidOptions:
      return "invalid room options";
    case JoinError::ShardUnreachable:
      return "the room's server cannot be reached";
    case JoinError::Count:
      break;
  }
  return "?";
}

// The texts describe the refusal only in general; the Notice message has a detail string beside
// the code for specifics.
const char* NoticeCodeName(NoticeCode code) {
  switch (code) {
    case NoticeCode::NotInRoom:
      return "not in a room";
    case NoticeCode::NotMaster:
      return "not the master client";
    case NoticeCode::BadTarget:
      return "no such player";
    case NoticeCode::ObjectIdInvalid:
      return "object id outside the sender's block";
    case NoticeCode::ObjectIdInUse:
      return "object id in use";
    case NoticeCode::NotOwner:
      return "not the object's owner";
    case NoticeCode::TooManyProperties:
      return "too many room properties";
    case NoticeCode::TooManyBufferedCalls:
      return "too many buffered calls";
    case NoticeCode::TooManyObjects:
      return "too many network objects";
    case NoticeCode::Count:
      break;
  }
  return "?";
}

namespace {
// Position is the type byte: "Hello" is 0, "JoinRoom" is 4 and "Batch" is 42. The size check below
// catches a missing or extra entry but not two swapped ones, so the order has to be kept by hand.
constexpr const char* kNames[] = {"Hello",
                                  "LobbyStatsRequest",
                                  "RoomListRequest",
                                  "CreateRoom",
                                  "JoinRoom",
                                  "JoinRandom",
                                  "JoinOrCreate",
                                  "Rejoin",
                                  "LeaveRoom",
                                  "SetProperties",
                                  "SetMaster",
                                  "SendRpc",
                                  "Instantiate",
                                  "Destroy",
                                  "StreamData",
                                  "TimeRequest",
                                  "Welcome",
                                  "Goodbye",
                                  "LobbyStats",
                                  "RoomList",
                                  "Joined",
                                  "JoinFailed",
                                  "Left",
                                  "PlayerEntered",
                                  "PlayerLeft",
                                  "MasterChanged",
                                  "PropertiesChanged",
                                  "PropertiesRefused",
                                  "RpcEvent",
                                  "InstantiateEvent",
                                  "DestroyEvent",
                                  "OwnerChanged",
                                  "StreamEvent",
                                  "TimeReply",
                                  "Notice",
                                  "ShardHello",
                                  "ShardProof",
                                  "ShardBeat",
                                  "ShardChallenge",
                                  "ShardAccepted",
                                  "ShardReserve",
                                  "Redirect",
                                  "Batch"};
static_assert(std::size(kNames) == std::variant_size_v<Message>);
// The header classifies messages by comparing indexes with these constants. Inserting an
// alternative before Welcome would shift it from 16 to 17 and stop the build here, rather than let
// a server message count as a client's.
static_assert(std::is_same_v<std::variant_alternative_t<kFirstServerMessage, Message>, Welcome>);
// Start of the range IsShardMessage accepts, which IsClientMessage accepts too.
static_assert(std::is_same_v<std::variant_alternative_t<kFirstShardMessage, Message>, ShardHello>);
// The exclusive end of that range: indexes 35 to 37 are a shard's, and 38 is the first that is
// not.
static_assert(
    std::is_same_v<std::variant_alternative_t<kFirstFrontEndMessage, Message>, ShardChallenge>);
// BatchWriter writes this constant as the type byte without going through Encode, so a wrong value
// would label batches as another message.
static_assert(std::is_same_v<std::variant_alternative_t<kBatchMessage, Message>, Batch>);
}  // namespace

// The message must hold an alternative; a variant left valueless by an exception has no index
// within the table.
const char* MessageName(const Message& m) {
  return kNames[m.index()];
}

}  // namespace net
