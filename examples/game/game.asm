; The game example, a LoROM program of two banks: a 16 x 16 sprite that the joypad walks over
; a full-screen background, under a line of title text. The background and the sprite were
; drawn as PNG files and converted by pelkor; the font is the one of the first example.
; Build: examples/build-game.sh (pelkor converts the art, then vorn -ls$ game.asm).
         .ORG $8000
         .DETECT ON             ; REP and SEP set the size of immediate operands
         .INCLUDE "hardware.s"
         .INCLUDE "macros.s"

; Registers the first example does without
OBSEL    = $2101        ; sprite sizes (bits 5-7) and character address (bits 0-2, 8K words)
OAMADDL  = $2102        ; sprite memory word address
OAMDATA  = $2104        ; sprite memory data
HVBJOY   = $4212        ; bit 0 is set while the joypads are being read
JOY1L    = $4218        ; joypad 1 as read at the start of the vertical blank, 16 bits

; Joypad 1 bits
PAD_RIGHT = $0100
PAD_LEFT  = $0200
PAD_DOWN  = $0400
PAD_UP    = $0800

; Video memory (word addresses) and the screen
PARK_CHARS   = $0000            ; tiles of background 1
PARK_MAP     = $4000            ; 32 x 32 maps
TEXT_MAP     = $4400
TEXT_CHARS   = $5000            ; tiles of background 2
SPRITE_CHARS = $6000            ; sprite tiles, 16 to a row of the sheet
CHAR_BASES   = (TEXT_CHARS >> 12)*16 + (PARK_CHARS >> 12)
TEXT_ROW     = 1                ; the map row of the title
TEXT_PALETTE = 7                ; the font's colours, after the park's palettes
TEXT_BITS    = (TEXT_PALETTE << 10) + $2000 ; map entry bits: that palette, in front of background 1
SCREEN_WIDTH  = 256
SCREEN_HEIGHT = 224
SPRITE_SIDE   = 16
MAX_X    = SCREEN_WIDTH - SPRITE_SIDE
MAX_Y    = SCREEN_HEIGHT - SPRITE_SIDE
START_X  = 120                  ; where the walker starts, its top left pixel on the screen
START_Y  = 104
HIDDEN_Y = 224                  ; sprites on this line and below are off the screen
SPRITE_ATTR = $30               ; priority 3 (in front of every background), palette 0, no flip

; Work RAM (words where not marked)
GAME     = $7E0100
PLAYER_X = GAME                 ; the walker's left column on the screen, 0 to MAX_X
PLAYER_Y = GAME+2               ; its top line on the screen, 0 to MAX_Y
FRAMES   = GAME+4               ; vertical blanks since the screen was turned on
PAD      = GAME+6               ; joypad 1 as last read
OAM_COPY = $7E0200              ; what is sent to sprite memory each frame
OAM_LOW  = 512                  ; 128 sprites of 4 bytes: x, y, tile, attributes
OAM_SIZE = OAM_LOW+32           ; then 2 bits each: x bit 8 and the large size

ZERO     .DW 0                  ; the source of clearing DMA transfers
TITLE_TEXT .DB "A WALK IN THE PARK",0
TITLE_END
TEXT_COL = (32 - (TITLE_END - TITLE_TEXT - 1)) / 2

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
         JSR LOAD_ART
         JSR DRAW_TITLE
         JSR INIT_SPRITES

         REP #$20
         LDA #START_X
         STA PLAYER_X
         LDA #START_Y
         STA PLAYER_Y
         LDA #0
         STA FRAMES
         STA PAD
         SEP #$20
         JSR PLACE_WALKER
         JSR SEND_SPRITES

         LDA RDNMI              ; drop a vertical blank that began during the set-up
         .SETREG (INIDISP,$0F)  ; screen on, full brightness
         .SETREG (NMITIMEN,$81) ; vertical-blank interrupt and joypad reading on

; One turn per frame: in the vertical blank, send the sprites placed in the last turn, then
; read the joypad and move the walker.
MAIN     WAI
         JSR SEND_SPRITES
@PAD     LDA HVBJOY             ; the reading ends a few lines into the vertical blank
         AND #1
         BNE @PAD
         REP #$20
         LDA JOY1L
         STA PAD
         SEP #$20
         JSR MOVE_WALKER
         JSR PLACE_WALKER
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

         .INCLUDE "game_video.s"
         .INCLUDE "game_walker.s"

         .PAD                   ; the rest of bank 0: its last 64 bytes get header and vectors
         .INCLUDE "game_art.s"

         .INT
NMI      = VBLANK
RESET    = START
IRQ      = EMPTY
BREAK    = EMPTY
COPROC   = EMPTY
ABORT    = EMPTY
         .END

         .CART
TITLE    = "VORN GAME"
MAKEUP   = $20                  ; LoROM
TYPE     = 0                    ; ROM only, no save RAM
SIZE     = 6                    ; 2^6 KB = 64 KB
SRAM     = 0
COUNTRY  = 1                    ; North America: NTSC, 60 frames a second
LICENSE  = 0
VERSION  = 0
         .END
