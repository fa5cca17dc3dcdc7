"""Quillmoor's economy tables: gate payments and the four upgrades' prices.

tools/make_game_scene.py writes them into the scene's ui_scr (list pricing:
the price at level L is list[L], entry 0 unused; a level equal to a list's
length shows "MAX"). The prices of the first two islands come from `python3
tools/economy_model.py --derive`; the third island's are those times 1.28 and
the last island's are set by hand, for the cruisers' and the special ships'
bonuses, which the model does not play. docs/economy.md has the reasoning and
the measured pace.
"""

# Money per gate pass by income level 1..15 (entry 0 unused); entries past 15
# repeat the 15th. Level 5 gets 90 more from the second island on, so level 6
# must pay more than 150.
INCOME = [0, 10, 15, 24, 38, 60, 200, 300, 450, 680, 1000, 1500, 2250, 3400, 5000, 7500, 7500, 7500, 7500, 7500]

# Road levels 1..13: level 1 is the tutorial's canal (the whole 100-money
# gift), 2..4 the other canals, 5..7 docks, 8..10 pipes, 11..13 big docks.
ROAD_PRICES = [0, 100, 140, 1300, 5000, 80000, 220000, 500000, 2200000, 3700000, 6100000, 15000000, 26000000, 59000000]

# Boat levels 1..29: one more lane boat each (the tutorial's boat is level 1).
BOAT_PRICES = [0, 9, 22, 83, 180, 300, 390, 860, 1100, 1400, 1700, 3600, 4300, 5500, 6400, 13000, 15000, 45000, 90000, 180000, 240000, 440000, 910000, 1400000, 2300000, 3800000, 6100000, 14000000, 25000000, 42000000]

# Income levels 1..14 (the panel stops income at 15; entry 15 is never asked).
INCOME_PRICES = [0, 43, 500, 2100, 7500, 53000, 110000, 270000, 550000, 1400000, 2500000, 4100000, 6600000, 16000000, 39000000, 59000000]

# Islands 1 -> 2, 2 -> 3, 3 -> 4.
ISLAND_PRICES = [0, 17000, 1000000, 9900000]
