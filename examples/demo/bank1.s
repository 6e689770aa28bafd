; ROM bank 1 ($018000-$01FFFF): the art converted by pelkor, two tables and a subroutine that
; code in bank 0 reaches with JSL.

; The picture: 16-colour tiles, the map (width and height in tiles, then one word per tile)
; and its palette.
PIC_CHR  .BIN "picture.chr"
PIC_CHR_END
PIC_MAP  .BIN "picture.map"
PIC_RGB  .BIN "picture.rgb"
PIC_RGB_END

; The font: 16-colour tiles, the font file (the first tile of each of the 128 character codes,
; then their widths) and its palette.
FONT_CHR .BIN "font.chr"
FONT_TILES .BIN "font.fnt"
FONT_WIDTHS = FONT_TILES+256
FONT_RGB .BIN "font.rgb"
FONT_RGB_END

PRIMES   .DW 2,3,5,7,11,13,17,19,23,29,31,37
PRIMES_END

MOVE_TEXT .DB "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"
MOVE_TEXT_END

         .MODULE FAR
FAR_WORD .DW $1234

@DOUBLE  REP #$20
         LDA FAR_WORD & $FFFF   ; the data bank register supplies bank 1
         ASL A
         STA RES_FARWORD
         SEP #$20
         RTS

; Leaves the bank it runs in and twice FAR_WORD in the results. The data bank register is set
; to the program bank, so plain absolute addresses reach this bank's data.
FAR_ROUTINE
         PHB
         PHK
         PLB
         PHK
         PLA
         STA RES_FARBANK
         JSR @DOUBLE            ; a near call inside bank 1
         PLB
         RTL
