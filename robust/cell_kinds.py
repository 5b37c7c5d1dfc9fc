"""The 219 accepted cell type names with the pins and parameters each kind
reads, for generating netlists. Single-bit rows: tag, names (ASAP7 rows as
"STEM:ending ending;STEM:ending", each name taking the "_ASAP7_75t_R"
suffix), input pins, output pins. A copy of the core's kind table
(core/include/kelmora/cell/cell_kinds.hpp), checked against it by
core/tests/cell/kind_table_test.cpp."""

ASAP7_SUFFIX = "_ASAP7_75t_R"

SINGLE_BIT = [
    (0, 'BUF:x10 x12 x12f x16f x24 x2 x3 x4 x4f x5 x6f x8;HB1:xp67;HB2:xp67;HB3:xp67;HB4:xp67', 'A', 'Y'),
    (1, 'CKINVDC:x10 x11 x12 x14 x16 x20 x5p33 x6p67 x8 x9p33;INV:x11 x13 x1 x2 x3 x4 x5 x6 x8 xp33 xp67', 'A', 'Y'),
    (2, 'AND2:x2 x4 x6', 'A B', 'Y'),
    (3, 'AND3:x1 x2 x4', 'A B C', 'Y'),
    (4, 'AND4:x1 x2', 'A B C D', 'Y'),
    (5, 'AND5:x1 x2', 'A B C D E', 'Y'),
    (6, 'FA:x1', 'A B CI', 'SN CON'),
    (7, 'HA:xp5', 'A B', 'SN CON'),
    (8, 'MAJI:xp5', 'A B C', 'Y'),
    (9, 'MAJ:x2 x3', 'A B C', 'Y'),
    (10, 'NAND2:x1 x1p5 x2 xp33 xp5 xp67', 'A B', 'Y'),
    (11, 'NAND3:x1 x2 xp33', 'A B C', 'Y'),
    (12, 'NAND4:xp25 xp75', 'A B C D', 'Y'),
    (13, 'NAND5:xp2', 'A B C D E', 'Y'),
    (14, 'NOR2:x1 x1p5 x2 xp33 xp67', 'A B', 'Y'),
    (15, 'NOR3:x1 x2 xp33', 'A B C', 'Y'),
    (16, 'NOR4:xp25 xp75', 'A B C D', 'Y'),
    (17, 'NOR5:xp2', 'A B C D E', 'Y'),
    (18, 'OR2:x2 x4 x6', 'A B', 'Y'),
    (19, 'OR3:x1 x2 x4', 'A B C', 'Y'),
    (20, 'OR4:x1 x2', 'A B C D', 'Y'),
    (21, 'OR5:x1 x2', 'A B C D E', 'Y'),
    (22, 'TIEHI:x1', '', 'H'),
    (23, 'TIELO:x1', '', 'L'),
    (24, 'XNOR2:x1 x2 xp5', 'A B', 'Y'),
    (25, 'XOR2:x1 x2 xp5', 'A B', 'Y'),
    (26, 'O2A1O1I:xp33 xp5', 'A1 A2 B C', 'Y'),
    (27, 'OA211:x2', 'A1 A2 B C', 'Y'),
    (28, 'OA21:x2', 'A1 A2 B', 'Y'),
    (29, 'OA221:x2', 'A1 A2 B1 B2 C', 'Y'),
    (30, 'OA222:x2', 'A1 A2 B1 B2 C1 C2', 'Y'),
    (31, 'OA22:x2', 'A1 A2 B1 B2', 'Y'),
    (32, 'OA31:x2', 'A1 A2 A3 B1', 'Y'),
    (33, 'OA331:x1 x2', 'A1 A2 A3 B1 B2 B3 C1', 'Y'),
    (34, 'OA332:x1 x2', 'A1 A2 A3 B1 B2 B3 C1 C2', 'Y'),
    (35, 'OA333:x1 x2', 'A1 A2 A3 B1 B2 B3 C1 C2 C3', 'Y'),
    (36, 'OA33:x2', 'A1 A2 A3 B1 B2 B3', 'Y'),
    (37, 'OAI211:xp5', 'A1 A2 B C', 'Y'),
    (38, 'OAI21:x1 xp33 xp5', 'A1 A2 B', 'Y'),
    (39, 'OAI221:xp5', 'A1 A2 B1 B2 C', 'Y'),
    (40, 'OAI222:xp33', 'A1 A2 B1 B2 C1 C2', 'Y'),
    (41, 'OAI22:x1 xp33 xp5', 'A1 A2 B1 B2', 'Y'),
    (42, 'OAI311:xp33', 'A1 A2 A3 B1 C1', 'Y'),
    (43, 'OAI31:xp33 xp67', 'A1 A2 A3 B', 'Y'),
    (44, 'OAI321:xp33', 'A1 A2 A3 B1 B2 C', 'Y'),
    (45, 'OAI322:xp33', 'A1 A2 A3 B1 B2 C1 C2', 'Y'),
    (46, 'OAI32:xp33', 'A1 A2 A3 B1 B2', 'Y'),
    (47, 'OAI331:xp33', 'A1 A2 A3 B1 B2 B3 C1', 'Y'),
    (48, 'OAI332:xp33', 'A1 A2 A3 B1 B2 B3 C1 C2', 'Y'),
    (49, 'OAI333:xp33', 'A1 A2 A3 B1 B2 B3 C1 C2 C3', 'Y'),
    (50, 'OAI33:xp33', 'A1 A2 A3 B1 B2 B3', 'Y'),
    (51, 'A2O1A1I:xp33', 'A1 A2 B C', 'Y'),
    (52, 'A2O1A1O1I:xp25', 'A1 A2 B C D', 'Y'),
    (53, 'AO211:x2', 'A1 A2 B C', 'Y'),
    (54, 'AO21:x1 x2', 'A1 A2 B', 'Y'),
    (55, 'AO221:x1 x2', 'A1 A2 B1 B2 C', 'Y'),
    (56, 'AO222:x2', 'A1 A2 B1 B2 C1 C2', 'Y'),
    (57, 'AO22:x1 x2', 'A1 A2 B1 B2', 'Y'),
    (58, 'AO31:x2', 'A1 A2 A3 B', 'Y'),
    (59, 'AO322:x2', 'A1 A2 A3 B1 B2 C1 C2', 'Y'),
    (60, 'AO32:x1 x2', 'A1 A2 A3 B1 B2', 'Y'),
    (61, 'AO331:x1 x2', 'A1 A2 A3 B1 B2 B3 C', 'Y'),
    (62, 'AO332:x1 x2', 'A1 A2 A3 B1 B2 B3 C1 C2', 'Y'),
    (63, 'AO333:x1 x2', 'A1 A2 A3 B1 B2 B3 C1 C2 C3', 'Y'),
    (64, 'AO33:x2', 'A1 A2 A3 B1 B2 B3', 'Y'),
    (65, 'AOI211:x1 xp5', 'A1 A2 B C', 'Y'),
    (66, 'AOI21:x1 xp33 xp5', 'A1 A2 B', 'Y'),
    (67, 'AOI221:x1 xp5', 'A1 A2 B1 B2 C', 'Y'),
    (68, 'AOI222:xp33', 'A1 A2 B1 B2 C1 C2', 'Y'),
    (69, 'AOI22:x1 xp33 xp5', 'A1 A2 B1 B2', 'Y'),
    (70, 'AOI311:xp33', 'A1 A2 A3 B C', 'Y'),
    (71, 'AOI31:xp33 xp67', 'A1 A2 A3 B', 'Y'),
    (72, 'AOI321:xp33', 'A1 A2 A3 B1 B2 C', 'Y'),
    (73, 'AOI322:xp5', 'A1 A2 A3 B1 B2 C1 C2', 'Y'),
    (74, 'AOI32:xp33', 'A1 A2 A3 B1 B2', 'Y'),
    (75, 'AOI331:xp33', 'A1 A2 A3 B1 B2 B3 C1', 'Y'),
    (76, 'AOI332:xp33', 'A1 A2 A3 B1 B2 B3 C1 C2', 'Y'),
    (77, 'AOI333:xp33', 'A1 A2 A3 B1 B2 B3 C1 C2 C3', 'Y'),
    (78, 'AOI33:xp33', 'A1 A2 A3 B1 B2 B3', 'Y'),
    (79, 'DFFHQN:x1 x2 x3', 'CLK D', 'QN'),
    (80, '$_BUF_', 'A', 'Y'),
    (81, '$_NOT_', 'A', 'Y'),
    (82, '$_AND_', 'A B', 'Y'),
    (83, '$_ANDNOT_', 'A B', 'Y'),
    (84, '$_NAND_', 'A B', 'Y'),
    (85, '$_NOR_', 'A B', 'Y'),
    (86, '$_OR_', 'A B', 'Y'),
    (87, '$_ORNOT_', 'A B', 'Y'),
    (88, '$_XNOR_', 'A B', 'Y'),
    (89, '$_XOR_', 'A B', 'Y'),
    (90, '$_AOI3_', 'A B C', 'Y'),
    (91, '$_MUX_', 'A B S', 'Y'),
    (92, '$_NMUX_', 'A B S', 'Y'),
    (93, '$_OAI3_', 'A B C', 'Y'),
    (94, '$_DFF_P_', 'C D', 'Q'),
    (95, '$_SDFF_PP0_', 'C R D', 'Q'),
]

# Word-level kinds: type names, pins read (single-net pins marked with *),
# parameters read (required ones marked with !).
WORD_LEVEL = [
    (['$add'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$div'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$eq'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$ge'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$gt'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$le'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$lt'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$mod'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$mul'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$ne'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$sub'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$and'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$or'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$xor'], 'A B Y', 'A_SIGNED B_SIGNED'),
    (['$neg'], 'A Y', 'A_SIGNED'),
    (['$aldff'], 'CLK* ALOAD* AD D Q', 'CLK_POLARITY! ALOAD_POLARITY!'),
    (['$adffe'], 'CLK* ARST* EN* D Q', 'ARST_VALUE! WIDTH! CLK_POLARITY! EN_POLARITY! ARST_POLARITY!'),
    (['$bmux'], 'S A Y', ''),
    (['$logic_and'], 'A B Y', ''),
    (['$logic_not'], 'A Y', ''),
    (['$logic_or'], 'A B Y', ''),
    (['$mux'], 'S* A B Y', ''),
    (['$not'], 'A Y', 'A_SIGNED!'),
    (['$pmux'], 'S A B Y', ''),
    (['$pos'], 'A Y', 'A_SIGNED!'),
    (['$reduce_and'], 'A Y', ''),
    (['$reduce_or', '$reduce_bool'], 'A Y', ''),
    (['$dff'], 'CLK* D Q', 'CLK_POLARITY!'),
    (['$shl'], 'A B Y', 'A_SIGNED'),
    (['$shr'], 'A B Y', 'A_SIGNED'),
]


def _expand(names):
    if ":" not in names:
        return [names]
    out = []
    for group in names.split(";"):
        stem, endings = group.split(":")
        out.extend(stem + e + ASAP7_SUFFIX for e in endings.split())
    return out


# name -> (input pins, output pins) for single-bit kinds
SINGLE_BIT_PINS = {
    name: (ins.split(), outs.split()) for _, names, ins, outs in SINGLE_BIT for name in _expand(names)
}
# name -> (pins, single-net pins, parameters, required parameters)
WORD_LEVEL_PINS = {
    name: (
        [p.rstrip("*") for p in pins.split()],
        {p.rstrip("*") for p in pins.split() if p.endswith("*")},
        [p.rstrip("!") for p in params.split()],
        {p.rstrip("!") for p in params.split() if p.endswith("!")},
    )
    for names, pins, params in WORD_LEVEL
    for name in names
}
ALL_TYPES = sorted(SINGLE_BIT_PINS) + sorted(WORD_LEVEL_PINS)
assert len(ALL_TYPES) == 219, len(ALL_TYPES)

