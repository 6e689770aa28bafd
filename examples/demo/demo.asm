; A small LoROM program: initialises the machine, sets a backdrop colour,
; computes a few values into work RAM and waits for vertical blanks.
         .ORG $8000
         .DETECT ON             ; follow REP/SEP for immediate sizes
         .INCLUDE "hardware.s"
         .INCLUDE "macros.s"

START    SEI
         CLC
         XCE                    ; native mode
         REP #$30               ; 16-bit accumulator and index
         LDX #$1FFF
         TXS
         LDA #$0000
         TCD                    ; direct page at $0000
         SEP #$20               ; 8-bit accumulator
         .SETREG (INIDISP,$8F)  ; forced blank
         LDX #$0001
@CLEAR   STZ $2100,X            ; clear $2101-$2133
         INX
         CPX #$0034
         BNE @CLEAR
         STZ NMITIMEN

         .SETREG (CGADD,0)      ; backdrop colour: a deep blue
         .SETREG (CGDATA,BACKDROP & $FF)
         .SETREG (CGDATA,BACKDROP >> 8)

         REP #$20
         LDA #1234
         LDX #56
         JSR MULTIPLY           ; 1234 * 56 into work RAM
         STA RESULT

         SEP #$20
         .SETREG (TM,1)         ; background 1 on the main screen
         .SETREG (INIDISP,$0F)  ; screen on, full brightness
         .SETREG (NMITIMEN,$80) ; vertical-blank interrupt on
MAIN     WAI
         BRA MAIN

BACKDROP = %0101000000000100    ; blue 20, red 4
RESULT   = WRAM+$0100

         .MODULE MATH
; 16-bit multiply by shift and add: A * X -> A (low 16 bits).
MULTIPLY STA @FACTOR
         STX @COUNT
         LDA #0
@LOOP    LSR @COUNT
         BCC @SKIP
         CLC
         ADC @FACTOR
@SKIP    ASL @FACTOR
         LDX @COUNT
         BNE @LOOP
         RTS
@FACTOR  = $10
@COUNT   = $12
         .MODULE MAIN

VBLANK   REP #$30
         PHA
         SEP #$20
         LDA RDNMI              ; acknowledge
         REP #$30
         PLA
EMPTY    RTI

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
MAKEUP   = $20
SIZE     = 8
COUNTRY  = 1
         .END
