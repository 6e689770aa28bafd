; A line of text in the proportional font extracted by pelkor, on background 2.
; The font file gives, for each character code, its first tile (128 words) and its width in
; pixels (128 bytes). The glyphs are drawn side by side into a strip of tiles in work RAM,
; shifted to their pixel column, and the strip is sent to video memory in one go.
; Entered and left with an 8-bit accumulator and 16-bit index registers, in forced blank.
         .MODULE TEXT

DRAW_TEXT
         REP #$20
         LDX #STRIP_SIZE-2      ; work RAM starts out random: clear the strip
@CLEAR   LDA #0
         STA STRIP,X
         DEX
         DEX
         BPL @CLEAR

; The line's width: each glyph's width and one blank column. Characters without a glyph
; take no room.
         STZ PEN_X
         LDY #0
@MEASURE LDA MESSAGE,Y
         AND #$007F
         BEQ @CENTRE
         TAX
         LDA FONT_WIDTHS,X      ; long indexed: the font lies in bank 1
         AND #$00FF
         BEQ @UNSEEN
         SEC
         ADC PEN_X
         STA PEN_X
@UNSEEN  INY
         BRA @MEASURE
@CENTRE  LDA #SCREEN_WIDTH+1    ; the last blank column does not count
         SEC
         SBC PEN_X
         LSR A
         STA PEN_X

         SEP #$20
         LDY #0
@CHAR    LDA MESSAGE,Y
         BEQ @SEND
         PHY
         JSR DRAW_GLYPH
         PLY
         INY
         BRA @CHAR

@SEND    .VRAMDMA (STRIP,TEXT_CHARS+16,STRIP_TILES*32) ; from tile 1 on: tile 0 stays blank

; One map row of strip tiles: tile 1, 2, 3 ... in palette 1, where the font's colours are.
         REP #$20
         LDA #BG2_MAP+TEXT_ROW*32
         STA VMADDL
         LDA #PALETTE_1+1
@MAPROW  STA VMDATAL
         INC A
         CMP #PALETTE_1+1+STRIP_TILES
         BNE @MAPROW
         SEP #$20
         .CGDMA (FONT_RGB,16,FONT_RGB_END-FONT_RGB)
         RTS

; ORs the glyph of the character in the accumulator into the strip at pixel column PEN_X and
; moves PEN_X past it. Every byte of a tile is one bitplane of one pixel row with the leftmost
; pixel in bit 7, so each byte is shifted right by the column within the tile: the bits that
; fall out go to the same byte of the next tile.
DRAW_GLYPH
         REP #$20
         AND #$007F             ; the high byte held whatever was left there
         TAX
         LDA FONT_WIDTHS,X
         AND #$00FF
         BEQ @DONE
         STA GLYPH_W
         TXA
         ASL A
         TAX
         LDA FONT_TILES,X       ; the glyph's tile, 32 bytes each
         ASL A
         ASL A
         ASL A
         ASL A
         ASL A
         CLC
         ADC #FONT_CHR & $FFFF
         STA SOURCE
         SEP #$20
         LDA #FONT_CHR >> 16
         STA SOURCE+2
         REP #$20
         LDA PEN_X
         AND #7
         STA SHIFT
         LDA PEN_X
         AND #$FFF8             ; the tile column times 8
         ASL A
         ASL A
         STA TARGET             ; its first byte in the strip

         LDY #0
@BYTE    LDA [SOURCE],Y
         AND #$00FF
         XBA                    ; the byte in the high half, the spill-over half empty
         LDX SHIFT
         BEQ @PLACE
@SHIFT   LSR A
         DEX
         BNE @SHIFT
@PLACE   STA SHIFTED
         TYA
         CLC
         ADC TARGET
         TAX
         SEP #$20
         LDA SHIFTED+1
         ORA STRIP,X
         STA STRIP,X
         LDA SHIFTED
         ORA STRIP+32,X
         STA STRIP+32,X
         REP #$20
         INY
         CPY #32
         BNE @BYTE

         LDA GLYPH_W
         SEC
         ADC PEN_X
         STA PEN_X
@DONE    SEP #$20
         RTS
