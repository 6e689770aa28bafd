; The bundled demo, a LoROM program of two banks. It sets up the machine, shows the picture
; and a line of text converted by pelkor, computes a few results into work RAM and then waits
; for vertical blanks, which it counts.
; Build: pelkor converts the art (examples/art/convert.sh), then vorn -ls$ demo.asm.
         .ORG $8000
         .DETECT ON             ; REP and SEP set the size of immediate operands
         .INCLUDE "hardware.s"
         .INCLUDE "macros.s"

; Video memory (word addresses) and the screen
PIC_CHARS  = $0000              ; tiles of background 1
TEXT_CHARS = $1000              ; tiles of background 2
BG1_MAP    = $4000              ; 32 x 32 maps
BG2_MAP    = $4400
CHAR_BASES = (TEXT_CHARS >> 12)*16 + (PIC_CHARS >> 12)
PIC_COL    = 12                 ; the picture's top left tile on the screen
PIC_ROW    = 9
TEXT_ROW   = 17                 ; the map row of the line of text
PALETTE_1  = 1 << 10            ; map entry bits of palette 1
SCREEN_WIDTH = 256

; Direct page variables
MCAND    = $10                  ; 32 bits: multiplicand, shifted left
MPLIER   = $14                  ; multiplier, shifted right
PRODUCT  = $16                  ; 32 bits
SOURCE   = $1A                  ; 24-bit pointer
MAP_ADDR = $1E
ROWS     = $20                  ; byte
COLUMNS  = $21                  ; byte
PEN_X    = $22                  ; pixel column of the next glyph
GLYPH_W  = $24
SHIFT    = $26
TARGET   = $28
SHIFTED  = $2A

; Results in work RAM (bytes where marked, else words)
RESULTS      = $7E0200
RES_DONE     = RESULTS          ; $C0DE once everything has run
RES_PRODUCT1 = RESULTS+2        ; 32 bits: 1234 * 5678
RES_PRODUCT2 = RESULTS+6        ; 32 bits: $FFFF * $FFFF
RES_LOOKUP   = RESULTS+10       ; entry 9 of PRIMES
RES_SUM      = RESULTS+12       ; sum of PRIMES
RES_CROSS    = RESULTS+14       ; byte: read back from $7EFFF0 + $11
RES_FARBANK  = RESULTS+15       ; byte: the bank the JSL routine ran in
RES_FARWORD  = RESULTS+16       ; twice FAR_WORD, read in bank 1
RES_ADD8     = RESULTS+18       ; byte: $F0 + $25 in 8 bits
RES_CARRY8   = RESULTS+19       ; byte: its carry
RES_ADD16    = RESULTS+20       ; $F0 + $25 in 16 bits
RES_MIXED    = RESULTS+22       ; $FFFF stored in 16 bits, then $12 in 8 bits
RES_X8       = RESULTS+24       ; byte: $FE + 3 in an 8-bit index register
RES_X16      = RESULTS+26       ; $FE + 3 in a 16-bit index register
RES_MOVE_END = RESULTS+28       ; the destination pointer after the block move
FRAMES       = RESULTS+30       ; vertical blanks since the screen was turned on
RESULTS_SIZE = 32
MOVED        = $7E0300          ; destination of the block move
STRIP        = $7E2000          ; the line of text as tiles, plus one for the last spill
STRIP_TILES  = 32
STRIP_SIZE   = (STRIP_TILES+1)*32

ZERO     .DW 0                  ; the source of clearing DMA transfers
MESSAGE  .DB "BUILT WITH VORN AND PELKOR!",0

START    SEI
         CLC
         XCE                    ; native mode
         REP #$30
         LDX #$1FFF
         TXS
         LDA #$0000
         TCD                    ; direct page at $0000
         PHK
         PLB                    ; data bank 0: work RAM, registers and this bank's ROM
         SEP #$20
         STZ NMITIMEN
         .SETREG (WRIO,$FF)
         LDX #$0002             ; no DMA, no HDMA, no timers, slow ROM
@CPU     STZ NMITIMEN,X
         INX
         CPX #$000E
         BNE @CPU

         JSR INIT_VIDEO
         JSR COMPUTE
         JSR LOAD_PICTURE
         JSR DRAW_TEXT

         REP #$20
         LDA #0
         STA FRAMES
         SEP #$20
         LDA RDNMI              ; drop a vertical blank that began during the set-up
         .SETREG (INIDISP,$0F)  ; screen on, full brightness
         .SETREG (NMITIMEN,$80) ; vertical-blank interrupt on
MAIN     WAI
         BRA MAIN

; The vertical-blank interrupt. It saves what it changes, as the interrupted code may run
; with any widths and data bank.
VBLANK   REP #$20
         PHA
         PHB
         PHK
         PLB
         SEP #$20
         LDA RDNMI              ; acknowledge
         REP #$20
         INC FRAMES & $FFFF     ; work RAM's first 8 KB are mirrored in bank 0
         PLB
         PLA
         SEP #$20               ; as the code below expects; RTI restores the real widths
EMPTY    RTI

         .INCLUDE "video.s"
         .INCLUDE "text.s"
         .INCLUDE "compute.s"

         .PAD                   ; the rest of bank 0: its last 64 bytes get header and vectors
         .INCLUDE "bank1.s"

         .INT
NMI      = VBLANK
RESET    = START
IRQ      = EMPTY
BREAK    = EMPTY
COPROC   = EMPTY
ABORT    = EMPTY
         .END

         .CART
TITLE    = "VORN DEMO"
MAKEUP   = $20                  ; LoROM
TYPE     = 0                    ; ROM only, no save RAM
SIZE     = 6                    ; 2^6 KB = 64 KB
SRAM     = 0
COUNTRY  = 1                    ; North America: NTSC, 60 frames a second
LICENSE  = 0
VERSION  = 0
         .END
