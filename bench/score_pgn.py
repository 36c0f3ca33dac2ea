#!/usr/bin/env python3
"""Scores the games of bench/gui_match.sh for its first engine: in each file the first engine has
White in the first game, and the colours alternate. Prints wins, draws, losses, the score with its
95 % margin, the Elo difference with its range, and how the games ended."""
import math
import re
import sys
from collections import Counter

wins = draws = losses = unfinished = 0
endings = Counter()
for name in sys.argv[1:]:
    text = open(name, errors="replace").read()
    games = [g for g in re.split(r"(?=\[Event )", text) if g.strip()]
    for index, game in enumerate(games):
        result = re.search(r'\[Result "([^"]*)"\]', game).group(1)
        ending = re.findall(r"\{([^}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$", game.strip())
        endings[ending[-1] if ending else "?"] += 1
        first_white = index % 2 == 0
        if result == "1/2-1/2":
            draws += 1
        elif result in ("1-0", "0-1"):
            if (result == "1-0") == first_white:
                wins += 1
            else:
                losses += 1
        else:
            unfinished += 1
games = wins + draws + losses
if games:
    score = (wins + draws / 2) / games
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / games
    margin = 1.96 * math.sqrt(variance / games)
    elo = lambda p: -400 * math.log10(1 / min(max(p, 1e-4), 1 - 1e-4) - 1)
    print(f"games {games} (+{unfinished} unfinished): +{wins} ={draws} -{losses}  score {100 * score:.1f} % "
          f"+- {100 * margin:.1f}  Elo {elo(score):+.0f} [{elo(score - margin):+.0f}, {elo(score + margin):+.0f}]")
for ending, count in endings.most_common():
    print(f"  {count:4d}  {ending}")
