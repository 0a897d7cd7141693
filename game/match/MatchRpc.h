#pragma once

// The operation names of the match's network objects, each declared once. They are the wire
// contract (docs/protocol.md): peers of every version must agree on them.
namespace game::rpc {

// GameManager: the round controller of a map scene.
inline constexpr char kSetMaxQualifiedCount[] = "SetMaxQualifiedCount";
inline constexpr char kStartRound[] = "StartRound";
inline constexpr char kReadyToStart[] = "ReadyToStart";
inline constexpr char kCountingGameReady[] = "CountingGameReady";
inline constexpr char kPunRoundEnd[] = "PunRoundEnd";
inline constexpr char kPlayerJoin[] = "PlayerJoin";
inline constexpr char kPunCustomRoundOver[] = "PunCustomRoundOver";

// FinishManager: the finish line (the elimination zone of a Survival round).
inline constexpr char kAddQualifiedPlayers[] = "AddQualifiedPlayers";
inline constexpr char kDeactivePlayer[] = "DeactivePlayer";
inline constexpr char kRemoveCameraFromSpectate[] = "RemoveCameraFromSpectate";

// MapLoader: the choice of the next map. QualifiedManager's arrival signal has the same name.
inline constexpr char kPlayerReady[] = "PlayerReady";
inline constexpr char kPunRandomMap[] = "PunRandomMap";

// RunTimeManager: the match state.
inline constexpr char kIncrementPlayerJoinMap[] = "IncrementPlayerJoinMap";

// QualifiedManager: the qualification between two rounds (and kPlayerReady above).
inline constexpr char kStartCheck[] = "StartCheck";
inline constexpr char kReadyToLoad[] = "ReadyToLoad";
inline constexpr char kLoadMap[] = "LoadMap";

// StartMatchLobby: the start of a match from the lobby.
inline constexpr char kPunStartMatch[] = "PunStartMatch";
inline constexpr char kPunDelayEnterMatch[] = "PunDelayEnterMatch";
inline constexpr char kLoadMapLoader[] = "LoadMapLoader";

}  // namespace game::rpc
