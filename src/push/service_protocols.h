#pragma once

#include "push/channel_protocol.h"

// The rows of the channel table: each service's request builder and answer judge. Only
// channel_protocol.cpp puts them together.
namespace qv::protocols {

BuiltRequest buildWeCom(const PushChannel& channel, const PushMessage& message, const BuildContext& context);
BuiltRequest buildDingTalk(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context);
BuiltRequest buildFeishu(const PushChannel& channel, const PushMessage& message, const BuildContext& context);
BuiltRequest buildPushPlus(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context);
BuiltRequest buildServerChan(const PushChannel& channel, const PushMessage& message,
                             const BuildContext& context);
BuiltRequest buildBark(const PushChannel& channel, const PushMessage& message, const BuildContext& context);
BuiltRequest buildNtfy(const PushChannel& channel, const PushMessage& message, const BuildContext& context);
BuiltRequest buildTelegram(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context);
BuiltRequest buildMail(const PushChannel& channel, const PushMessage& message, const BuildContext& context);
BuiltRequest buildWebhook(const PushChannel& channel, const PushMessage& message,
                          const BuildContext& context);

SendVerdict judgeWeCom(const ServiceAnswer& answer);
SendVerdict judgeDingTalk(const ServiceAnswer& answer);
SendVerdict judgeFeishu(const ServiceAnswer& answer);
SendVerdict judgePushPlus(const ServiceAnswer& answer);
SendVerdict judgeServerChan(const ServiceAnswer& answer);
SendVerdict judgeBark(const ServiceAnswer& answer);
SendVerdict judgeNtfy(const ServiceAnswer& answer);
SendVerdict judgeTelegram(const ServiceAnswer& answer);
SendVerdict judgeMail(const ServiceAnswer& answer);
SendVerdict judgeWebhook(const ServiceAnswer& answer);

}  // namespace qv::protocols
