/*
 * Rebuilds a position by playing move records one after another on whatever game the host
 * supplies. load_saved_game resets and replays through replay_from_start, then lays the saved turn
 * over a replay that was not stopped early. A move that is not legal is skipped, while an empty
 * start square stops the replay, and the outcome keeps the place of the first such record.
 * first_unplayable_record sends the records through the same loop on a scratch host, so a check
 * and a load judge them by the same rules.
 */
#include "game/shell/replay.h"

#include <algorithm>

#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::shell {

namespace {

void emit(const ReplayLineSink& lines, std::string line) {
  if (lines) lines(line);
}

// Records print as compact JSON, escaped to ASCII like every text we write.
std::string record_text(const MoveRecord& record) {
  // With the strict handler dump would throw on invalid UTF-8; replace writes a substitute
  // character instead.
  return move_record_json(record).dump(-1, ' ', /*ensure_ascii=*/true,
                                       Json::error_handler_t::replace);
}

}  // namespace

ReplayOutcome replay_records(std::span<const MoveRecord> moves, ReplayHost& host,
                             const ReplayLineSink& lines) {
  ReplayOutcome outcome;

  // Where the last move record that was carried out left its piece. A
  // promotion-only record belongs to that move; with none (first record,
  // after another promotion, after a skipped move) it has nothing to promote.
  std::optional<rules::Position> last_target;

  int place = 0;
  auto unplayable = [&] {
    // Zero means none so far, so later failures keep the first place: with records 3 and 7
    // unplayable it stays 3.
    if (outcome.first_unplayable == 0) outcome.first_unplayable = place;
  };
  for (const MoveRecord& record : moves) {
    ++place;
    rules::GameState& game = host.game();

    if (record.promotion_only) {
      if (!last_target) {
        emit(lines, "FAILED: " + record_text(record));
        unplayable();
        ++outcome.failed;
        continue;
      }
      if (rules::Piece* pawn = game.get_piece_at(*last_target)) {
        // Read without a test because parse_move_record refuses a promotion-only record that has
        // no promotion.
        pawn->type = *record.promotion;
        host.after_promotion();
      }
      last_target.reset();
      ++outcome.played;
      continue;
    }

    // parse_move_record also guarantees both squares on a move record, so from and to are
    // dereferenced directly.
    rules::PiecePtr piece = game.piece_ptr_at(*record.from);
    if (!piece) {
      emit(lines, "MISSING PIECE " + record_text(record));
      unplayable();
      outcome.status = ReplayOutcome::Status::MissingPiece;
      return outcome;
    }

    if (record.en_passant) {
      // Played as written: the taken pawn is the one on file D beside the target.
      rules::Move move = rules::build_move(*piece, *record.to, game);
      move.is_en_passant = true;
      move.captured_piece =
          game.piece_ptr_at(rules::Position{'D', record.to->rank, record.to->board});
      if (move.captured_piece == piece) move.captured_piece.reset();  // never itself
      move.en_passant_capture = move.captured_piece;
      host.perform_replayed(move);
      last_target = record.to;
      ++outcome.played;
      continue;
    }

    if (!rules::is_legal_target(*piece, *record.to, game)) {
      emit(lines, "FAILED: " + record_text(record));
      unplayable();
      // Without this, a promotion-only record after the skipped move would change the piece of an
      // earlier move.
      last_target.reset();
      ++outcome.failed;
      continue;
    }
    rules::Move move = rules::build_move(*piece, *record.to, game);
    move.promotion = record.promotion;
    host.perform_replayed(move);
    last_target = record.to;
    ++outcome.played;
  }
  return outcome;
}

int first_unplayable_record(std::span<const MoveRecord> moves) {
  rules::PlayState scratch;
  PlayStateHost host(scratch);
  return replay_from_start(moves, moves.size(), host, {}).first_unplayable;
}

void apply_saved_turn(const SavedGame& saved, ReplayHost& host) {
  // The index wins when both are saved; with neither, the turn stays where the replay left it.
  if (saved.turn_index) {
    host.set_turn_index(*saved.turn_index);
  } else if (saved.current_turn) {
    const auto it =
        std::find(rules::TURN_ORDER.begin(), rules::TURN_ORDER.end(), *saved.current_turn);
    host.set_turn_index(static_cast<int>(it - rules::TURN_ORDER.begin()));
  }
  if (saved.vulnerable_pawn) {
    rules::Piece* pawn = host.game().get_piece_at(*saved.vulnerable_pawn);
    if (pawn != nullptr && pawn->type == rules::PieceType::Pawn) pawn->en_passant_vulnerable = true;
  }
}

ReplayOutcome replay_from_start(std::span<const MoveRecord> moves, std::size_t count,
                                ReplayHost& host, const ReplayLineSink& lines) {
  host.reset_game();
  // span::first needs a count within the span, hence the min: 50 asked of 12 records plays 12.
  return replay_records(moves.first(std::min(count, moves.size())), host, lines);
}

ReplayOutcome load_saved_game(const SavedGame& saved, ReplayHost& host,
                              const ReplayLineSink& lines) {
  const auto& moves = saved.game_metadata.moves;
  ReplayOutcome outcome = replay_from_start(moves, moves.size(), host, lines);
  // Skipped records still end as Complete, so the saved turn is applied after them too.
  if (outcome.status == ReplayOutcome::Status::Complete) apply_saved_turn(saved, host);
  return outcome;
}

void PlayStateHost::reset_game() {
  state_ = rules::PlayState{};
  rules::setup_all_pieces(state_.game);
}

}  // namespace quatrane::shell
