; The picture processing unit: a defined start state and the converted picture on background 1.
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
         .SETREG (BG1SC,BG1_MAP >> 8)
         .SETREG (BG2SC,BG2_MAP >> 8)
         .SETREG2 (BG1HOFS,0)
         .SETREG2 (BG2HOFS,0)
         .SETREG2 (BG1VOFS,$3FF) ; a vertical scroll of -1 puts background line 0 on screen line 0
         .SETREG2 (BG2VOFS,$3FF)
         .SETREG (TM,%00000011)  ; backgrounds 1 and 2 on the main screen
         RTS

; Sends the converted picture to video memory and its colours to palette 0. Colour 0 of that
; palette is the backdrop too, so the picture's sky fills the rest of the screen.
LOAD_PICTURE
         .VRAMDMA (PIC_CHR,PIC_CHARS+16,PIC_CHR_END-PIC_CHR) ; from tile 1 on: tile 0 stays blank
         .CGDMA (PIC_RGB,0,PIC_RGB_END-PIC_RGB)

; The map file starts with its width and height in tiles, then one word per tile, row by row.
; The rows go to the background map at column PIC_COL of rows PIC_ROW on, each tile number one
; higher than in the file.
         REP #$20
         LDA #BG1_MAP+PIC_ROW*32+PIC_COL
         STA MAP_ADDR
         SEP #$20
         LDA PIC_MAP+1
         STA ROWS
         LDX #2                 ; the first entry
@ROW     REP #$20
         LDA MAP_ADDR
         STA VMADDL
         SEP #$20
         LDA PIC_MAP
         STA COLUMNS
@ENTRY   REP #$20
         LDA PIC_MAP,X          ; long indexed: the map lies in bank 1
         INC A
         STA VMDATAL            ; both bytes, then the address advances
         INX
         INX
         SEP #$20
         DEC COLUMNS
         BNE @ENTRY
         REP #$20
         LDA MAP_ADDR
         CLC
         ADC #32
         STA MAP_ADDR
         SEP #$20
         DEC ROWS
         BNE @ROW
         RTS
