; The walker: sprite 0, large (16 x 16), its four tiles the first 16 x 16 cell of the sheet.
; The other 127 sprites wait below the screen. The sprite table is kept in work RAM and sent
; to sprite memory by DMA in every vertical blank.
; Entered and left with an 8-bit accumulator and 16-bit index registers.
         .MODULE WALKER

; All 128 sprites small, at x 0 on line HIDDEN_Y, tile 0.
INIT_SPRITES
         REP #$20
         LDX #0
@LOW     LDA #HIDDEN_Y << 8     ; x, then y
         STA OAM_COPY,X
         LDA #SPRITE_ATTR << 8  ; tile, then attributes
         STA OAM_COPY+2,X
         INX
         INX
         INX
         INX
         CPX #OAM_LOW
         BNE @LOW
         LDA #0
@HIGH    STA OAM_COPY,X
         INX
         INX
         CPX #OAM_SIZE
         BNE @HIGH
         SEP #$20
         LDA #%00000010         ; sprite 0: large, x below 256
         STA OAM_COPY+OAM_LOW
         RTS

; Copies the sprite table to sprite memory; in forced blank or the vertical blank only.
SEND_SPRITES
         LDX #0
         STX OAMADDL
         .DMA (0,OAMDATA,OAM_COPY,OAM_SIZE)
         RTS

; One pixel a frame in each direction held, as long as the walker stays on the screen.
MOVE_WALKER
         REP #$20
         LDA PAD
         AND #PAD_LEFT
         BEQ @RIGHT
         LDA PLAYER_X
         BEQ @RIGHT
         DEC A
         STA PLAYER_X
@RIGHT   LDA PAD
         AND #PAD_RIGHT
         BEQ @UP
         LDA PLAYER_X
         CMP #MAX_X
         BCS @UP
         INC A
         STA PLAYER_X
@UP      LDA PAD
         AND #PAD_UP
         BEQ @DOWN
         LDA PLAYER_Y
         BEQ @DOWN
         DEC A
         STA PLAYER_Y
@DOWN    LDA PAD
         AND #PAD_DOWN
         BEQ @DONE
         LDA PLAYER_Y
         CMP #MAX_Y
         BCS @DONE
         INC A
         STA PLAYER_Y
@DONE    SEP #$20
         RTS

; Writes the walker's position into sprite 0. Sprites, unlike the backgrounds, need no
; correction: y 0 is the first line of the screen.
PLACE_WALKER
         LDA PLAYER_X
         STA OAM_COPY
         LDA PLAYER_Y
         STA OAM_COPY+1
         RTS
