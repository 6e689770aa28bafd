; The picture processing unit: a defined start state, the converted art in video and colour
; memory, and the title on background 2.
; Entered and left with an 8-bit accumulator and 16-bit index registers, in forced blank.
         .MODULE VIDEO

; The registers and video memory hold random values at power-on, so everything the screen shows
; is set here: registers $2101-$2133, all of video memory and all of colour memory.
INIT_VIDEO
         .SETREG (INIDISP,$8F)  ; forced blank
         LDX #$0001
@REGS    STZ INIDISP,X
         INX
         CPX #$0034
         BNE @REGS
         .SETREG (VMAIN,$80)    ; advance after each high-byte write
         LDX #0
         STX VMADDL
         .DMA (DMA_FIXED+DMA_TWO,VMDATAL,ZERO,0) ; 64 KB of one zero byte: all video memory
         .SETREG (CGADD,0)
         .DMA (DMA_FIXED,CGDATA,ZERO,512)

         .SETREG (BGMODE,1)     ; mode 1: backgrounds 1 and 2 with 16 colours per tile
         .SETREG (BG12NBA,CHAR_BASES)
         .SETREG (BG1SC,PARK_MAP >> 8)
         .SETREG (BG2SC,TEXT_MAP >> 8)
         .SETREG (OBSEL,SPRITE_CHARS >> 13) ; sizes 8 x 8 and 16 x 16
         .SETREG2 (BG1HOFS,0)
         .SETREG2 (BG2HOFS,0)
         .SETREG2 (BG1VOFS,$3FF) ; a vertical scroll of -1 puts background line 0 on screen line 0
         .SETREG2 (BG2VOFS,$3FF)
         .SETREG (TM,%00010011)  ; sprites and backgrounds 1 and 2 on the main screen
         RTS

; The converted files go to video memory as they are: the park's tiles and its map (one word
; per cell, 32 cells a row, ready for background 1), the font's tiles from tile 1 on (tile 0
; stays blank for the empty cells of background 2) and the sprite sheet, whose rows of 16 tiles
; are the rows of sprite character memory. Colours: the park's palettes from palette 0 on, the
; font's in palette TEXT_PALETTE, the walker's in the first sprite palette.
LOAD_ART
         .VRAMDMA (PARK_CHR,PARK_CHARS,PARK_CHR_END-PARK_CHR)
         .VRAMDMA (PARK_MAP_DATA,PARK_MAP,PARK_MAP_END-PARK_MAP_DATA)
         .VRAMDMA (FONT_CHR,TEXT_CHARS+16,FONT_CHR_END-FONT_CHR)
         .VRAMDMA (WALKER_CHR,SPRITE_CHARS,WALKER_CHR_END-WALKER_CHR)
         .CGDMA (PARK_RGB,0,PARK_RGB_END-PARK_RGB)
         .CGDMA (FONT_RGB,TEXT_PALETTE*16,FONT_RGB_END-FONT_RGB)
         .CGDMA (WALKER_RGB,128,WALKER_RGB_END-WALKER_RGB)
         RTS

; The title, one character to a map cell: the font file gives the first tile of each character
; code (128 words, then their widths); a character without a glyph leaves its cell empty.
DRAW_TITLE
         REP #$20
         LDA #TEXT_MAP+TEXT_ROW*32+TEXT_COL
         STA VMADDL
         LDY #0
@CHAR    LDA TITLE_TEXT,Y
         AND #$007F
         BEQ @DONE
         TAX
         LDA FONT_WIDTHS,X      ; long indexed: the font lies in bank 1
         AND #$00FF
         BEQ @EMPTY
         TXA
         ASL A
         TAX
         LDA FONT_TILES,X
         INC A
         ORA #TEXT_BITS
@EMPTY   STA VMDATAL            ; both bytes, then the address advances
         INY
         BRA @CHAR
@DONE    SEP #$20
         RTS
