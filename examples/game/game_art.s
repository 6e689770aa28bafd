; ROM bank 1 ($018000-$01FFFF): the art converted by pelkor.

; The park: 16-colour tiles, its map (32 x 28 words, the palette and mirroring of each cell
; in the word) and its palettes.
PARK_CHR .BIN "park.chr"
PARK_CHR_END
PARK_MAP_DATA .BIN "park.map"
PARK_MAP_END
PARK_RGB .BIN "park.rgb"
PARK_RGB_END

; The walker's sprite sheet, tile after tile, and its palette.
WALKER_CHR .BIN "walker.chr"
WALKER_CHR_END
WALKER_RGB .BIN "walker.rgb"
WALKER_RGB_END

; The font of the first example: 16-colour tiles, the font file (the first tile of each of the
; 128 character codes, then their widths) and its palette.
FONT_CHR .BIN "font.chr"
FONT_CHR_END
FONT_TILES .BIN "font.fnt"
FONT_WIDTHS = FONT_TILES+256
FONT_RGB .BIN "font.rgb"
FONT_RGB_END
