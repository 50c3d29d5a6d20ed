#include "rules/play.h"

#include <cstdlib>

namespace quatrane::rules {

Move build_move(Piece& piece, const Position& target, GameState& game) {
  Move move;
  // The Move refers to the piece object of the list, not to a copy.
  for (const auto& p : game.pieces) {
    if (p.get() == &piece) {
      move.piece = p;
      break;
    }
  }
  if (!move.piece) move.piece = std::shared_ptr<Piece>(std::shared_ptr<Piece>{}, &piece);
  move.from_pos = piece.position;
  move.to_pos = target;
  move.captured_piece = game.piece_ptr_at(target);

  // En passant: a pawn stepping from file D to an empty square on file C takes
  // the flagged pawn beside the target. Only a pawn of another colour can be
  // taken, so a pawn never takes itself or its own colour.
  if (piece.type == PieceType::Pawn && piece.position.file == 'D' && target.file == 'C' &&
      !move.captured_piece) {
    PiecePtr beside = game.piece_ptr_at(Position{'D', target.rank, target.board});
    if (beside && beside.get() != &piece && beside->type == PieceType::Pawn &&
        beside->en_passant_vulnerable && beside->color != piece.color) {
      move.captured_piece = beside;
      move.is_en_passant = true;
      move.en_passant_capture = beside;
    }
  }

  // Castling: only a two-rank king move on its own board with its own rook at
  // the end of the file. A crossing king step (D3 to D5 of another board) also
  // changes the rank by two and must stay a plain move.
  if (piece.type == PieceType::King && target.board == piece.position.board &&
      std::abs(target.rank - piece.position.rank) == 2) {
    const bool up = target.rank > piece.position.rank;
    const Position rook_from{piece.position.file, up ? RANK_MAX : RANK_MIN, piece.position.board};
    PiecePtr rook = game.piece_ptr_at(rook_from);
    if (rook && rook->type == PieceType::Rook && rook->color == piece.color) {
      move.is_castle = true;
      move.rook = rook;
      move.rook_from = rook_from;
      move.rook_to = Position{piece.position.file, up ? target.rank - 1 : target.rank + 1,
                              piece.position.board};
    }
  }
  return move;
}

bool pawn_reached_promotion(const Piece& piece) {
  return piece.type == PieceType::Pawn && piece.position.file == 'A' &&
         piece.position.board != piece.home_board;
}

void open_en_passant_window(const Move& move, PlayState& state) {
  const Piece* pawn = move.piece.get();
  if (pawn == nullptr || pawn->type != PieceType::Pawn) return;
  if (std::abs(move.to_pos.file_index() - move.from_pos.file_index()) != 2) return;
  if (pawn->position.file != 'D') return;
  for (int dr : {1, -1}) {
    const Piece* beside =
        state.game.get_piece_at(Position{'D', pawn->position.rank + dr, pawn->position.board});
    if (beside != nullptr && beside->type == PieceType::Pawn && beside->color != pawn->color) {
      move.piece->en_passant_vulnerable = true;
      state.en_passant_owner = pawn->color;
      return;
    }
  }
}

void pass_turn(PlayState& state) {
  state.turn_index = (state.turn_index + 1) % 4;
}

void expire_en_passant(PlayState& state) {
  // A flagged pawn can be taken until its own colour moves again: whenever a
  // colour comes to move, its own flags go, whoever opened the latest window.
  const Color now = state.current_turn();
  for (const auto& piece : state.game.pieces) {
    if (piece->color == now && piece->type == PieceType::Pawn) piece->en_passant_vulnerable = false;
  }
  if (state.en_passant_owner == now) state.en_passant_owner.reset();
}

void play_move(PlayState& state, const Move& move) {
  apply_move(state.game, move);
  open_en_passant_window(move, state);
  pass_turn(state);
  expire_en_passant(state);
}

}  // namespace quatrane::rules
