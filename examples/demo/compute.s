; Computations whose results go to fixed addresses of work RAM (the RES_ names), where a test
; reads them back. Entered and left with an 8-bit accumulator and 16-bit index registers.
         .MODULE COMPUTE

COMPUTE
         REP #$20
         LDX #RESULTS_SIZE-2    ; work RAM starts out random: clear the results first
@CLEAR   LDA #0
         STA RESULTS,X
         DEX
         DEX
         BPL @CLEAR

; 16-bit multiplications by shift and add, with 32-bit products.
         LDA #1234
         STA MCAND
         LDA #5678
         STA MPLIER
         JSR MULTIPLY
         REP #$20
         LDA PRODUCT
         STA RES_PRODUCT1
         LDA PRODUCT+2
         STA RES_PRODUCT1+2
         LDA #$FFFF             ; the largest factors: every carry is taken
         STA MCAND
         STA MPLIER
         JSR MULTIPLY
         REP #$20
         LDA PRODUCT
         STA RES_PRODUCT2
         LDA PRODUCT+2
         STA RES_PRODUCT2+2

; A table in bank 1, read with long indexed addressing from code in bank 0.
         LDX #9*2
         LDA PRIMES,X
         STA RES_LOOKUP
         LDA #0
         LDX #PRIMES_END-PRIMES-2
@SUM     CLC
         ADC PRIMES,X
         DEX
         DEX
         BPL @SUM
         STA RES_SUM

; Indexing a long address carries into the bank: $7EFFF0 + $11 is $7F0001.
         SEP #$20
         LDX #$0011
         LDA #$5A
         STA $7EFFF0,X
         LDA #0
         LDA $7EFFF0,X
         STA RES_CROSS

; A subroutine in bank 1, reached with JSL and left with RTL.
         JSL FAR_ROUTINE

; The same sums in 8 and in 16 bits: with 8 bits the ninth bit goes to the carry.
         LDA #$F0
         CLC
         ADC #$25
         STA RES_ADD8
         LDA #0
         ROL A
         STA RES_CARRY8
         REP #$20
         LDA #$00F0
         CLC
         ADC #$0025
         STA RES_ADD16
         LDA #$FFFF             ; a 16-bit store writes two bytes, an 8-bit one only one
         STA RES_MIXED
         SEP #$20
         LDA #$12
         STA RES_MIXED
         SEP #$10               ; 8-bit index registers wrap after $FF
         LDX #$FE
         INX
         INX
         INX
         TXA
         STA RES_X8
         REP #$10
         LDX #$00FE
         INX
         INX
         INX
         REP #$20
         TXA
         STA RES_X16

; A block move from bank 1 into work RAM. MVN takes its operand bytes in machine order, the
; destination bank first; it leaves the data bank register at the destination bank.
         PHB
         LDA #MOVE_TEXT_END-MOVE_TEXT-1
         LDX #MOVE_TEXT & $FFFF
         LDY #MOVED & $FFFF
         MVN MOVED >> 16,MOVE_TEXT >> 16
         PLB
         TYA
         STA RES_MOVE_END

         LDA #$C0DE
         STA RES_DONE
         SEP #$20
         RTS

         .MODULE MATH
; MCAND (16 bits) times MPLIER (16 bits) into PRODUCT (32 bits): for every set bit of the
; multiplier, from the lowest, add the multiplicand shifted left as far.
; Both factors are used up.
MULTIPLY REP #$20
         STZ PRODUCT
         STZ PRODUCT+2
         STZ MCAND+2
@LOOP    LDA MPLIER
         BEQ @DONE
         LSR MPLIER
         BCC @SHIFT
         CLC
         LDA PRODUCT
         ADC MCAND
         STA PRODUCT
         LDA PRODUCT+2
         ADC MCAND+2
         STA PRODUCT+2
@SHIFT   ASL MCAND
         ROL MCAND+2
         BRA @LOOP
@DONE    SEP #$20
         RTS
